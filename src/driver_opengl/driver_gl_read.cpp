/*
 * Reads the render target back into memory and copies pixels into textures. The rectangles to read
 * count rows from the top and OpenGL counts them from the bottom, so findReadArea turns and clips
 * them, and the readers reverse the rows afterwards. The texture copies do not clip: they return
 * false when the source rectangle does not fit.
 */
#include "driver_gl.h"
#include "gl_texture.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <algorithm>

using KVMISC::CBitmap;
using KVMISC::CIntRect;

namespace KV3D
{

// The sums are made in 64 bits, so a far edge is clamped and does not wrap. On a target 600 high,
// Y 10 with Height 100 gives a top of 590 and a bottom of 490. A rectangle wholly outside
// collapses to no width or no height.
CDriverGL::CArea CDriverGL::findReadArea(const CIntRect &rect) const
{
    const auto clamp = [](sint64 value, uint32 size) { return GLint(std::clamp<sint64>(value, 0, size)); };
    const sint64 top = sint64{_TargetHeight} - rect.Y;
    return {clamp(rect.X, _TargetWidth), clamp(top - sint64{rect.Height}, _TargetHeight),
            clamp(sint64{rect.X} + rect.Width, _TargetWidth), clamp(top, _TargetHeight)};
}

void CDriverGL::getColorBufferPart(CBitmap &bitmap, const CIntRect &rect)
{
    const CArea area = findReadArea(rect);
    bitmap.resize(area.getWidth(), area.getHeight(), CBitmap::RGBA);
    // The bitmap is already resized, so a rectangle off the target leaves it empty, without its
    // old picture.
    if (area.getWidth() == 0 || area.getHeight() == 0)
        return;
    glReadPixels(area.Left, area.Bottom, area.getWidth(), area.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                 bitmap.getPixels().data());
    bitmap.flipVertical();
}

void CDriverGL::getDepthBuffer(std::vector<float> &depths)
{
    readDepths(depths, {0, 0, GLint(_TargetWidth), GLint(_TargetHeight)});
}

void CDriverGL::getDepthBufferPart(std::vector<float> &depths, const CIntRect &rect)
{
    readDepths(depths, findReadArea(rect));
}

void CDriverGL::readDepths(std::vector<float> &depths, const CArea &area)
{
    const auto width = size_t(area.getWidth());
    const auto height = size_t(area.getHeight());
    std::vector<float> bottomUp(width * height);
    if (!bottomUp.empty())
        glReadPixels(area.Left, area.Bottom, GLsizei(width), GLsizei(height), GL_DEPTH_COMPONENT, GL_FLOAT,
                     bottomUp.data());
    depths.resize(bottomUp.size());
    // OpenGL delivers the bottom row first: with a height of 3, output row 0 takes input row 2.
    for (size_t row = 0; row < height; ++row)
        std::copy_n(bottomUp.begin() + ptrdiff_t((height - 1 - row) * width), width,
                    depths.begin() + ptrdiff_t(row * width));
}

bool CDriverGL::copyTargetToTexture(ITexture &texture, uint32 offsetX, uint32 offsetY, uint32 x, uint32 y, uint32 width,
                                    uint32 height, uint32 mipLevel)
{
    // Reading the texture that is drawn on gives nothing defined.
    if (&texture == _RenderTarget || uint64{x} + width > _TargetWidth || uint64{y} + height > _TargetHeight ||
        !prepareTexture(texture))
        return false;
    return CGlTexture::of(texture)->copyFromTarget(offsetX, offsetY, CIntRect(sint32(x), sint32(y), width, height),
                                                   mipLevel);
}

bool CDriverGL::copyTextureRect(ITexture &source, const CIntRect &sourceRect, ITexture &destination,
                                const CIntRect &destinationRect)
{
    // The links dereferenced below exist only once prepareTexture has succeeded for both textures.
    if (&source == &destination || !prepareTexture(source) || !prepareTexture(destination))
        return false;
    CGlTexture &from = *CGlTexture::of(source);
    CGlTexture &to = *CGlTexture::of(destination);
    if (!from.contains(sourceRect) || !to.contains(destinationRect))
        return false;
    blitTextureRect(from.getFaceTarget(0), from.getName(), sourceRect, to.getFaceTarget(0), to.getName(),
                    destinationRect);
    // The blit writes the first level alone, so the smaller ones no longer match it.
    to.invalidateMipMaps();
    return true;
}

} // namespace KV3D
