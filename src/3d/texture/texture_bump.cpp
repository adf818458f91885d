/*
 * Turns a height map into signed differences between neighbouring texels, for upload as DsDt or as
 * biased RGBA. buildFromHeights makes the pixels and, when _Normalize is set, stretches the
 * differences, keeping in _Scale the factor that undoes this. Textures with the same share name
 * find one scale through SharedScales, whose weak pointers keep no scale alive. getDsDtScale looks
 * there first and generates the texture only when it finds nothing.
 */
#include "wyx/3d/texture/texture_bump.h"

#include "height_neighbours.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/mutex.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TScale = std::shared_ptr<const float>;

/// By share name: a texture that takes another's upload is never generated, yet needs its scale.
CLockedValue<std::map<std::string, std::weak_ptr<const float>>> SharedScales;

TScale findScale(const std::string &shareName)
{
    const auto scales = SharedScales.access();
    const auto found = scales->find(shareName);
    return found != scales->end() ? found->second.lock() : nullptr;
}

/// The scale that is already in use under that name, or else this one.
TScale shareScale(const std::string &shareName, const TScale &scale)
{
    const auto scales = SharedScales.access();
    // Expired entries must go first: try_emplace would keep a dead entry of this name and not
    // store the new scale.
    std::erase_if(*scales, [](const auto &entry) { return entry.second.expired(); });
    const TScale shared = scales->try_emplace(shareName, scale).first->second.lock();
    // The last holder can drop its reference without taking this lock, even between these steps;
    // the caller's own scale then serves.
    return shared ? shared : scale;
}

/// Two for each texel: along the row, then down the column.
std::vector<sint8> computeDifferences(const CBitmap &heights)
{
    std::vector<sint8> differences(size_t{heights.getSize()} * 2);
    const auto store = [&](size_t index, const CNeighbours &around)
    {
        differences[2 * index] = static_cast<sint8>(around.Right.G - around.Left.G);
        differences[2 * index + 1] = static_cast<sint8>(around.Below.G - around.Above.G);
    };
    forEachTexel(heights, store);
    return differences;
}

/// Returns the factor that undoes the stretching.
float stretchToByteRange(std::vector<sint8> &differences)
{
    int largest = 0;
    for (const sint8 difference : differences)
        largest = std::max(largest, std::abs(difference));
    if (largest == 0)
        return 1;

    // With a largest difference of 10 the factor is 12.7: a difference of 5 becomes 63, and the
    // function returns 10 / 127, about 0.079.
    const float factor = 127.f / static_cast<float>(largest);
    for (sint8 &difference : differences)
        difference = static_cast<sint8>(std::clamp(static_cast<float>(difference) * factor, -128.f, 127.f));
    return 1 / factor;
}

} // namespace

CTextureBump::CTextureBump()
{
    // Calls the base class by name, because the override below ends in kvstop.
    ITexture::setFilterMode(Linear, LinearNoMipMap);
}

void CTextureBump::setFilterMode(MagFilter /*magFilter*/, MinFilter /*minFilter*/)
{
    kvstop();
}

void CTextureBump::buildFromHeights(const CBitmap &heights)
{
    std::vector<sint8> differences = computeDifferences(heights);
    _Scale = std::make_shared<const float>(_Normalize ? stretchToByteRange(differences) : 1.f);
    if (supportSharing())
        _Scale = shareScale(getShareName(), _Scale);

    if (getUploadFormat() == RGBA8888)
    {
        resize(heights.getWidth(), heights.getHeight(), RGBA);
        for (size_t next = 0; CRGBA & texel : getColors())
        {
            // The bias of 128 fits signed values into unsigned bytes: -128 becomes 0, 0 becomes
            // 128 and 127 becomes 255.
            texel = {static_cast<uint8>(differences[next] + 128), static_cast<uint8>(differences[next + 1] + 128), 0};
            next += 2;
        }
    }
    else
    {
        resize(heights.getWidth(), heights.getHeight(), CBitmap::DsDt);
        std::ranges::copy(differences, getPixels().begin());
    }
}

float CTextureBump::getDsDtScale()
{
    // A stored scale is passed over only while the texture is touched and not generated.
    if (_Scale && (!touched() || isGenerated()))
        return *_Scale;
    if (!getHeightMap())
        return 1;

    _Scale = supportSharing() ? findScale(getShareName()) : nullptr;
    if (!_Scale)
    {
        doGenerate();
        releaseIfReleasable();
    }
    return _Scale ? *_Scale : 1;
}

void CTextureBump::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    serialSource(stream);
    stream.serial(_SharingForbidden);
    // Read and dropped to keep the stream in step: from version 1 on, a bool sits here, ahead of
    // _Normalize.
    bool unused = false;
    if (version >= 1)
        stream.serial(unused);
    if (version >= 2)
        stream.serial(_Normalize);
}

} // namespace KV3D
