/*
 * Keeps colour textures together with named variants of them, each variant being a name and one
 * hue, lightness and saturation shift for each mask. The variants' names and shifts lie end to end
 * in _InstanceBytes, and an instance holds only indices until linkInstances turns them into
 * pointers. A texture must be added before the instances that use it, and compile must follow the
 * last addition, because growing either array may move what the pointers refer to. Reading from a
 * stream checks the records and then links them without a call to compile.
 */
#include "wyx/3d/tint/hls_texture_bank.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr size_t DeltaBytes = 3;

} // namespace

void CHLSTextureBank::CNamedInstance::buildColorVersion(CBitmap &out) const
{
    std::vector<CHLSDelta> deltas(ColorTexture->getNumMasks());
    // The shifts follow the zero that ends the name. For the name "ab" stored at offset 10, the
    // zero is at 12 and the first mask's shift takes bytes 13 to 15. The instance must have been
    // linked.
    const char *stored = Name + std::strlen(Name) + 1;
    for (CHLSDelta &delta : deltas)
    {
        delta = {uint8(stored[0]), sint8(stored[1]), sint8(stored[2])};
        stored += DeltaBytes;
    }
    ColorTexture->buildColorVersion(deltas, out);
}

void CHLSTextureBank::CNamedInstance::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(NameOffset, ColorTextureId);
}

void CHLSTextureBank::reset()
{
    _ColorTextures.clear();
    _InstanceBytes.clear();
    _InstanceList.clear();
}

uint32 CHLSTextureBank::addColorTexture(CHLSColorTexture texture)
{
    _ColorTextures.push_back(std::move(texture));
    return uint32(_ColorTextures.size() - 1);
}

void CHLSTextureBank::addTextureInstance(const std::string &name, uint32 colorTextureId,
                                         std::span<const CHLSDelta> deltas)
{
    kvassertAs(colorTextureId < _ColorTextures.size(), "colorTextureId<_ColorTextures.size()");
    if (colorTextureId >= _ColorTextures.size())
        return;
    const bool coversEveryMask = deltas.size() == _ColorTextures[colorTextureId].getNumMasks();
    kvassertAs(coversEveryMask, "cols.size()==colText.getNumMasks()");
    if (!coversEveryMask)
        return;

    // The offset is taken before anything is appended, so that it marks the first byte of the
    // name.
    _InstanceList.push_back({.NameOffset = uint32(_InstanceBytes.size()), .ColorTextureId = colorTextureId});

    // A zero inside the name would be taken for its end, and the rest for shifts.
    const std::string lowered = toLower(name.substr(0, name.find('\0')));
    _InstanceBytes.insert(_InstanceBytes.end(), lowered.begin(), lowered.end());
    _InstanceBytes.push_back(0);
    for (const CHLSDelta &delta : deltas)
        _InstanceBytes.insert(_InstanceBytes.end(), {delta.Hue, uint8(delta.Lightness), uint8(delta.Saturation)});
}

void CHLSTextureBank::compile()
{
    linkInstances();
}

void CHLSTextureBank::linkInstances()
{
    for (CNamedInstance &instance : _InstanceList)
    {
        instance.Name = reinterpret_cast<const char *>(&_InstanceBytes[instance.NameOffset]);
        instance.ColorTexture = &_ColorTextures[instance.ColorTextureId];
    }
}

void CHLSTextureBank::collectInstances(std::vector<const CNamedInstance *> &instances) const
{
    for (const CNamedInstance &instance : _InstanceList)
        instances.push_back(&instance);
}

bool CHLSTextureBank::isConsistent(const CNamedInstance &instance) const
{
    if (instance.ColorTextureId >= _ColorTextures.size() || instance.NameOffset >= _InstanceBytes.size())
        return false;
    // What is left from the terminator on includes the zero itself, hence the strict comparison:
    // two masks need 7 bytes, the zero and 6 of shifts. If no zero is found nothing is left, and
    // the test fails even for a texture without masks.
    const auto terminator = std::find(_InstanceBytes.begin() + instance.NameOffset, _InstanceBytes.end(), 0);
    return size_t(_InstanceBytes.end() - terminator) >
           DeltaBytes * _ColorTextures[instance.ColorTextureId].getNumMasks();
}

void CHLSTextureBank::serial(IStream &stream)
{
    try
    {
        stream.serialClassVersion(0);
        stream.serial(_ColorTextures, _InstanceBytes, _InstanceList);
        if (!stream.isReading())
            return;
        for (const CNamedInstance &instance : _InstanceList)
            stream.checkData(isConsistent(instance), "a texture instance refers outside its bank");
        linkInstances();
    }
    catch (...)
    {
        // A read that fails halfway would leave instances with unchecked offsets and no pointers,
        // so the bank is emptied. A failed write leaves it as it was.
        if (stream.isReading())
            reset();
        throw;
    }
}

} // namespace KV3D
