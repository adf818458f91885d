#pragma once

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/rgba.h"

#include <string>

namespace SAMPLE
{

/// A square picture of the world from above, with north at the top.
class CCanvas
{
public:
    CCanvas(const KVMISC::CAxisBox &world, uint32 side);

    uint32 getSide() const { return _Picture.getWidth(); }
    KVMISC::CVector getPixelCenter(uint32 x, uint32 y) const;
    KVMISC::CRGBA &at(uint32 x, uint32 y) { return _Picture.getColors()[x + y * getSide()]; }
    /// Null outside the picture.
    KVMISC::CRGBA *findPixel(const KVMISC::CVector &point);

    /// With round ends and soft edges. `width` is in pixels.
    void drawLine(const KVMISC::CVector &from, const KVMISC::CVector &to, float width, KVMISC::CRGBA color);

    void save(const std::string &pngPath) const;

private:
    KVMISC::CVector toPixels(const KVMISC::CVector &point) const;

    KVMISC::CBitmap _Picture;
    KVMISC::CVector _NorthWest;
    float _PixelsPerMetre;
};

} // namespace SAMPLE
