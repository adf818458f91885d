#include "wyx/3d/texture/texture_cube.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

std::string describe(const ITexture &face)
{
    return face.supportSharing() ? face.getShareName() : std::string();
}

/// Resamples the face if need be. False, with a warning, when it cannot go with the reference.
bool makeMatch(ITexture &face, const ITexture &reference)
{
    const std::string names[] = {describe(face), describe(reference)};
    if (face.getUploadFormat() != reference.getUploadFormat())
    {
        kvwarning("Bad TextureCube: different UpLoad format: %s and %s", names[0].c_str(), names[1].c_str());
        return false;
    }
    if (face.getUploadFormat() == ITexture::Auto && face.getPixelFormat() != reference.getPixelFormat())
    {
        kvwarning("Bad TextureCube: different Pixel format: %s and %s", names[0].c_str(), names[1].c_str());
        return false;
    }
    if (face.getWidth() == reference.getWidth() && face.getHeight() == reference.getHeight())
        return true;
    if (face.getPixelFormat() != CBitmap::RGBA)
    {
        kvwarning("Bad TextureCube: different Size (not RGBA): %s and %s", names[0].c_str(), names[1].c_str());
        return false;
    }
    face.resample(static_cast<sint32>(reference.getWidth()), static_cast<sint32>(reference.getHeight()));
    return true;
}

} // namespace

bool CTextureCube::supportSharing() const
{
    return std::ranges::all_of(_Faces, [](const ITexture *face) { return !face || face->supportSharing(); });
}

std::array<CCountedPtr<ITexture>, CTextureCube::NumFaces> CTextureCube::getNamedFaces() const
{
    // A missing face is named after the first face, which takes its place once the cube is generated: so the name
    // does not change then, and neither a cube of one face and that face's picture, nor cubes whose faces sit at
    // other places, share a driver texture.
    const auto first = std::ranges::find_if(_Faces, [](const ITexture *face) { return face != nullptr; });
    std::array<CCountedPtr<ITexture>, NumFaces> faces = _Faces;
    if (first != _Faces.end())
        for (CCountedPtr<ITexture> &face : faces)
            if (!face)
                face = *first;
    return faces;
}

std::string CTextureCube::getShareName() const
{
    std::string name;
    for (const ITexture *face : getNamedFaces())
        if (face)
            name += describe(*face);
    return name;
}

void CTextureCube::selectTexture(uint32 index)
{
    for (ITexture *face : _Faces)
        if (face)
            face->selectTexture(index);
    touch();
}

bool CTextureCube::isSelectable() const
{
    return std::ranges::any_of(_Faces, [](const ITexture *face) { return face && face->isSelectable(); });
}

ITexture *CTextureCube::buildNonSelectableVersion(uint32 index)
{
    if (!isSelectable())
        return this;
    auto *cube = new CTextureCube(*this);
    for (CCountedPtr<ITexture> &face : cube->_Faces)
        if (face)
            face = face->buildNonSelectableVersion(index);
    return cube;
}

void CTextureCube::release()
{
    ITexture::release();
    // A face that cannot be made again, such as one whose owner drew it, keeps its pixels.
    for (ITexture *face : _Faces)
        if (face)
            face->releaseIfReleasable();
}

void CTextureCube::doGenerate(bool /*async*/)
{
    const auto first = std::ranges::find_if(_Faces, [](const ITexture *face) { return face != nullptr; });
    if (first == _Faces.end())
        return;
    ITexture &reference = **first;
    reference.generate();

    for (CCountedPtr<ITexture> &face : _Faces)
    {
        if (face)
            face->generate();
        if (!face || !makeMatch(*face, reference))
            face = &reference;
    }
}

void CTextureCube::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    ITexture::serial(stream);
    for (CCountedPtr<ITexture> &face : _Faces)
        stream.serialPolymorphicPtr(face);
    if (stream.isReading())
    {
        claimUnfoldedSize(stream, getNamedFaces());
        touch();
    }
    if (version == 1)
        stream.read<bool>();
}

} // namespace KV3D
