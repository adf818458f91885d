/*
 * Keeps the engine's pictures in OpenGL textures, turning texels into RGBA on the processor before
 * they are sent. allocate fixes the target, the size and the number of stored levels, and uploads
 * and copies are checked against these, so it must come first. With one stored level, enable has
 * OpenGL make the levels below it once _MipMapsStale says that the first has changed. The
 * destructor switches contexts itself; the other calls that reach OpenGL expect the window's
 * context to be current.
 */
#include "gl_texture.h"

#include "wyx/3d/texture/texture_cube.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

using KVMISC::CBitmap;
using KVMISC::CIntRect;

namespace KV3D
{
namespace
{

// For a cube this is one face, or the texture itself where that face is missing; for other
// textures `face` has no effect.
const CBitmap &pictureOf(const ITexture &texture, uint32 face)
{
    const ITexture *picture =
        texture.isTextureCube() ? static_cast<const CTextureCube &>(texture).getTexture(face) : nullptr;
    return picture ? *picture : texture;
}

/// The engine rounds the sides of mip maps up and OpenGL down, so they only agree on powers of two.
uint32 countUsableLevels(const ITexture &texture)
{
    const CBitmap &picture = pictureOf(texture, 0);
    // A side of 5 halves to 3 in the engine but to 2 in OpenGL, so such a picture stores its first
    // level alone.
    const bool halvesEvenly = std::has_single_bit(picture.getWidth()) && std::has_single_bit(picture.getHeight());
    return halvesEvenly && texture.mipMapOn() ? std::clamp(picture.getMipMapCount(), 1u, picture.countMipMapLevels())
                                              : 1;
}

// Decides the storage in allocate: for these formats OpenGL keeps no alpha and samples it as 1, so
// the one-bit alpha of DXTC1 is dropped.
bool isOpaque(ITexture::UploadFormat format)
{
    return format == ITexture::RGB888 || format == ITexture::RGB565 || format == ITexture::DXTC1;
}

/// A picture of alpha alone is white, so that its colour comes from the material.
CRGBA readTexel(const CBitmap &picture, uint32 level, sint32 x, sint32 y)
{
    const CBitmap::TPixelFormat format = picture.getPixelFormat();
    if (CBitmap::isCompressed(format))
        return picture.getPixelColor(x, y, level);

    // With 2 bytes a texel and a level 4 wide, (1, 2) lies at (2 * 4 + 1) * 2 = 18. A format of
    // less than a byte per texel gives size 0 and comes back as a default colour, like a texel
    // past the end of the data.
    const size_t size = CBitmap::bitsPerPixel(format) / 8;
    const size_t offset = (size_t(y) * picture.getWidth(level) + x) * size;
    if (size == 0 || offset + size > picture.getPixels(level).size())
        return {};

    const uint8 *bytes = &picture.getPixels(level)[offset];
    switch (format)
    {
    case CBitmap::Luminance:
        return {bytes[0], bytes[0], bytes[0]};
    case CBitmap::Alpha:
        return {255, 255, 255, bytes[0]};
    case CBitmap::AlphaLuminance:
        return {bytes[0], bytes[0], bytes[0], bytes[1]};
    // Flipping the top bit adds 128 to a signed byte: -128 becomes 0, 0 becomes 128 and 127
    // becomes 255.
    case CBitmap::DsDt:
        // Signed differences, stored biased by 128 as the offset lookups read them.
        return {uint8(bytes[0] ^ 0x80), uint8(bytes[1] ^ 0x80), 0};
    default:
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }
}

GLint toGlWrap(ITexture::WrapMode mode)
{
    return mode == ITexture::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

GLint toGlFilter(ITexture::MinFilter filter)
{
    // Indexed by the value of MinFilter, so the order must follow that enum. A value outside the
    // table takes the last filter.
    constexpr std::array filters{GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                 GL_LINEAR,  GL_LINEAR_MIPMAP_NEAREST,  GL_LINEAR_MIPMAP_LINEAR};
    return uint32(filter) < filters.size() ? filters[filter] : GL_LINEAR_MIPMAP_LINEAR;
}

} // namespace

CGlTexture::CGlTexture(CGlWindow &window) : _Window(window)
{
    glGenTextures(1, &_Name);
}

CGlTexture::~CGlTexture()
{
    // A closed window took its names with its context.
    if (!_Window.isOpen())
        return;
    const CGlContextSwitch own(_Window);
    glDeleteTextures(1, &_Name);
}

void CGlTexture::allocate(const ITexture &texture)
{
    const CBitmap &picture = pictureOf(texture, 0);
    // getFaceCount and getFaceTarget read _Target, so it is set before the loops. OpenGL ties a
    // name to the target it is first bound to, so one object cannot go from flat to cube.
    _Target = texture.isTextureCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    _Width = picture.getWidth();
    _Height = picture.getHeight();
    _StoredLevels = countUsableLevels(texture);
    invalidateMipMaps();

    glBindTexture(_Target, _Name);
    // With 4 stored levels the limit is 3, and OpenGL needs no smaller ones to call the texture
    // complete. With one, the limit leaves room for the generated levels.
    glTexParameteri(_Target, GL_TEXTURE_MAX_LEVEL, GLint(_StoredLevels > 1 ? _StoredLevels - 1 : KVMISC::MAX_MIPMAP));
    const GLint format = isOpaque(texture.getUploadFormat()) ? GL_RGB8 : GL_RGBA8;
    for (uint32 face = 0; face < getFaceCount(); ++face)
        for (uint32 level = 0; level < _StoredLevels; ++level)
            glTexImage2D(getFaceTarget(face), GLint(level), format, GLsizei(getWidth(level)), GLsizei(getHeight(level)),
                         0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

bool CGlTexture::fits(const ITexture &texture) const
{
    const CBitmap &picture = pictureOf(texture, 0);
    return picture.getWidth() == _Width && picture.getHeight() == _Height &&
           countUsableLevels(texture) == _StoredLevels;
}

void CGlTexture::uploadAll(const ITexture &texture)
{
    for (uint32 face = 0; face < getFaceCount(); ++face)
        for (uint32 level = 0; level < _StoredLevels; ++level)
            uploadRect(texture, CIntRect(0, 0, getWidth(level), getHeight(level)), level, face);
}

bool CGlTexture::uploadRect(const ITexture &texture, const CIntRect &rect, uint32 level, uint32 face)
{
    // A level without room is skipped and counts as success; copyFromTarget returns false for it
    // instead.
    if (level >= _StoredLevels)
        return true;
    // The sums are taken in 64 bits: in 32, an X of 10 and a width of 0xFFFFFFFF would wrap to 9
    // and pass.
    if (face >= getFaceCount() || rect.X < 0 || rect.Y < 0 || uint64(rect.X) + rect.Width > getWidth(level) ||
        uint64(rect.Y) + rect.Height > getHeight(level))
        return false;

    const CBitmap &picture = pictureOf(texture, face);
    std::vector<CRGBA> texels;
    texels.reserve(size_t{rect.Width} * rect.Height);
    for (uint32 row = 0; row < rect.Height; ++row)
        for (uint32 column = 0; column < rect.Width; ++column)
            texels.push_back(readTexel(picture, level, rect.X + sint32(column), rect.Y + sint32(row)));

    glBindTexture(_Target, _Name);
    glTexSubImage2D(getFaceTarget(face), GLint(level), rect.X, rect.Y, GLsizei(rect.Width), GLsizei(rect.Height),
                    GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    invalidateMipMaps();
    return true;
}

bool CGlTexture::copyFromTarget(uint32 offsetX, uint32 offsetY, const CIntRect &area, uint32 level)
{
    if (level >= _StoredLevels || uint64{offsetX} + area.Width > getWidth(level) ||
        uint64{offsetY} + area.Height > getHeight(level))
        return false;
    glBindTexture(_Target, _Name);
    glCopyTexSubImage2D(getFaceTarget(0), GLint(level), GLint(offsetX), GLint(offsetY), area.X, area.Y,
                        GLsizei(area.Width), GLsizei(area.Height));
    invalidateMipMaps();
    return true;
}

bool CGlTexture::contains(const CIntRect &rect) const
{
    return rect.X >= 0 && rect.Y >= 0 && uint64(rect.X) + rect.Width <= _Width &&
           uint64(rect.Y) + rect.Height <= _Height;
}

void CGlTexture::enable(const ITexture &texture)
{
    glEnable(_Target);
    glBindTexture(_Target, _Name);
    glTexParameteri(_Target, GL_TEXTURE_WRAP_S, toGlWrap(texture.getWrapS()));
    glTexParameteri(_Target, GL_TEXTURE_WRAP_T, toGlWrap(texture.getWrapT()));
    glTexParameteri(_Target, GL_TEXTURE_MAG_FILTER,
                    texture.getMagFilter() == ITexture::Nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(_Target, GL_TEXTURE_MIN_FILTER, toGlFilter(texture.getMinFilter()));
    // The flag is cleared only when mip maps are on. While they are off it stays set, and the
    // levels are made at the first enable that wants them.
    if (texture.mipMapOn() && std::exchange(_MipMapsStale, false))
        glGenerateMipmap(_Target);
}

// The window is a reference and stays behind, so both textures must belong to the same one, or a
// destructor would delete a name in the wrong context.
void CGlTexture::swap(CGlTexture &other)
{
    std::swap(_Name, other._Name);
    std::swap(_Target, other._Target);
    std::swap(_Width, other._Width);
    std::swap(_Height, other._Height);
    std::swap(_StoredLevels, other._StoredLevels);
    std::swap(_MipMapsStale, other._MipMapsStale);
}

GLenum CGlTexture::getFaceTarget(uint32 face) const
{
    return _Target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : _Target;
}

uint32 CGlTexture::getWidth(uint32 level) const
{
    return std::max(_Width >> level, 1u);
}

uint32 CGlTexture::getHeight(uint32 level) const
{
    return std::max(_Height >> level, 1u);
}

uint32 CGlTexture::getMemoryUsage() const
{
    // Counts the stored levels and not those that OpenGL makes: a flat 256 x 256 texture with one
    // stored level is 256 * 256 * 4 = 262144 bytes.
    uint32 texels = 0;
    for (uint32 level = 0; level < _StoredLevels; ++level)
        texels += getWidth(level) * getHeight(level);
    return texels * getFaceCount() * sizeof(CRGBA);
}

uint32 CGlTexture::getFaceCount() const
{
    return _Target == GL_TEXTURE_CUBE_MAP ? CTextureCube::NumFaces : 1;
}

} // namespace KV3D
