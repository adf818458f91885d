/*
 * Maps ground positions onto a square RGBA bitmap and paints there. The box's north-west corner is
 * the picture's top left, and y is flipped because rows run south while world y runs north. One
 * scale, from the box's longer side, serves both axes, so shapes keep their proportions. Pixel
 * lookups and lines go through toPixels, which drops height, and getPixelCenter is its inverse.
 */
#include "canvas.h"

#include "wyx/misc/file/whole_file.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace SAMPLE
{

namespace
{

float getDistanceToSegment(const CVector &point, const CVector &start, const CVector &end)
{
    const CVector along = end - start;
    // Equal ends would divide by zero, so they count as a single point.
    const float share = along == CVector::Null ? 0 : (point - start).dot(along) / along.squaredNorm();
    return (point - start - along * std::clamp(share, 0.f, 1.f)).norm();
}

} // namespace

CCanvas::CCanvas(const CAxisBox &world, uint32 side)
    : _NorthWest(world.getMin().x, world.getMax().y, 0),
      _PixelsPerMetre(float(side) / std::max(world.getSize().x, world.getSize().y))
{
    _Picture.resize(side, side, CBitmap::RGBA);
}

CVector CCanvas::getPixelCenter(uint32 x, uint32 y) const
{
    return _NorthWest + CVector(float(x) + 0.5f, -float(y) - 0.5f, 0) / _PixelsPerMetre;
}

CVector CCanvas::toPixels(const CVector &point) const
{
    return CVector(point.x - _NorthWest.x, _NorthWest.y - point.y, 0) * _PixelsPerMetre;
}

CRGBA *CCanvas::findPixel(const CVector &point)
{
    const CVector pixel = toPixels(point);
    // Tested before the casts, because -0.5 would truncate to 0 and pass for the first column.
    const bool inside = std::min(pixel.x, pixel.y) >= 0 && std::max(pixel.x, pixel.y) < float(getSide());
    return inside ? &at(static_cast<uint32>(pixel.x), static_cast<uint32>(pixel.y)) : nullptr;
}

void CCanvas::drawLine(const CVector &from, const CVector &to, float width, CRGBA color)
{
    const CVector start = toPixels(from);
    const CVector end = toPixels(to);
    const auto toIndex = [&](float pixel) { return static_cast<uint32>(std::clamp(pixel, 0.f, float(getSide() - 1))); };

    for (uint32 y = toIndex(std::min(start.y, end.y) - width); y <= toIndex(std::max(start.y, end.y) + width); ++y)
    {
        for (uint32 x = toIndex(std::min(start.x, end.x) - width); x <= toIndex(std::max(start.x, end.x) + width); ++x)
        {
            const float distance = getDistanceToSegment({float(x) + 0.5f, float(y) + 0.5f, 0}, start, end);
            // The edge fades over one pixel: a width of 7 is solid up to 3 pixels from the axis
            // and gone at 4.
            const float cover = std::clamp((width + 1) / 2 - distance, 0.f, 1.f);
            at(x, y).blendRGBOnly(at(x, y), color, static_cast<uint32>(cover * color.A));
        }
    }
}

void CCanvas::save(const std::string &pngPath) const
{
    writeFile(pngPath,
              [&](IStream &file)
              {
                  if (!_Picture.writePNG(file, 24))
                      throw Exception("Can't encode " + pngPath);
              });
}

} // namespace SAMPLE
