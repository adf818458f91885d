/*
 * Draws the editing aids of the forces: arrows, letters, discs and small line icons at the
 * instances of each force. Each show() first calls startToolDrawing and draws nothing when that
 * returns null. The driver's model matrix is shared state: shapes given in the owner's basis rely
 * on the matrix set before them, while text is placed in the world and changes that matrix, so a
 * loop that prints has to set it again for the next instance.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/math/vec2.h"

#include <array>
#include <vector>

namespace KV3D
{

void CPSDirectionnalForce::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    // The direction the force acts along now, so a bound global value shows here in place of the
    // stored direction.
    const CVector direction = getUsedDirection();
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
        CPSUtil::drawArrow(*driver, _Owner->getPos()[i], direction, 1, getToolColor(i), CRGBA(80, 80, 0, 255));
}

void CPSGravity::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    CFontGenerator *generator = _Owner->getFontGenerator();
    CGlyphCacheManager *manager = _Owner->getFontManager();
    kvassertAs(generator && manager, "getFontGenerator() && getFontGenerator()");
    // The bar and the arrow head are spread along the view's own horizontal axis, so that they are
    // not seen edge on as the view turns.
    const CVector h = _Owner->computeViewI();
    const CVector k = CVector::K;
    // Measured from the instance: a bar 0.4 wide at the top, a shaft going down 1.2, and a head
    // whose two strokes start at a depth of 1 and meet at the tip.
    const std::array<CVector, 6> points{-0.2f * h, 0.2f * h, CVector::Null, -1.2f * k, -0.2f * h - k, 0.2f * h - k};
    const std::vector<CLine> lines{
        {points[0], points[1]}, {points[2], points[3]}, {points[4], points[3]}, {points[3], points[5]}};
    CMaterial material;
    material.initUnlit();
    material.setColor(CRGBA(127, 127, 127, 255));
    material.setBlend(true);
    material.setZWrite(false);
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        // Set anew for each instance, since the points are relative to it and the label of the one
        // before has changed the matrix.
        CMatrix model = _Owner->getLocalToWorldMatrix();
        model.translate(_Owner->getPos()[i]);
        driver->setModelMatrix(model);
        CDRU::drawLinesUnlit(lines, material, *driver);
        // Without a font the icon is still drawn and only the letter is left out.
        if (generator && manager)
        {
            const CVector label =
                _Owner->getLocalToWorldMatrix().mulPoint(_Owner->getPos()[i] + CVector(0.3f, 0, -0.24f));
            CPSUtil::print(*driver, "G", *generator, *manager, label, 16, CRGBA(255, 255, 255, 255));
        }
    }
}

void CPSCentralGravity::show()
{
    // A square with its diagonals.
    static const KVMISC::CVec2 segments[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},   {1, -1}, {1, 1},
                                             {-1, -1}, {-1, 1}, {1, 1},  {-1, -1}, {1, -1}, {-1, 1}};
    // The 12 points are the ends of 6 segments, four sides and two diagonals; the count passed on
    // is of segments, not points.
    if (startToolDrawing())
        drawToolIcon(segments, 6, 0.08f);
}

void CPSSpring::show()
{
    // A zig-zag down from (-1, 2) to (1, -2).
    static const std::array<KVMISC::CVec2, 18> segments = []
    {
        const KVMISC::CVec2 points[] = {{-1, 2}, {1, 2},   {-1, 1}, {1, 1},   {-1, 0},
                                        {1, 0},  {-1, -1}, {1, -1}, {-1, -2}, {1, -2}};
        std::array<KVMISC::CVec2, 18> ends;
        // Ten corners make nine segments, and each corner between two of them is stored twice: k =
        // 0 stores (-1, 2) and (1, 2), then k = 1 stores (1, 2) and (-1, 1).
        for (uint32 k = 0; k < 9; ++k)
        {
            ends[2 * k] = points[k];
            ends[2 * k + 1] = points[k + 1];
        }
        return ends;
    }();
    if (startToolDrawing())
        drawToolIcon(segments.data(), 9, 0.08f);
}

void CPSCylindricVortex::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    CFontGenerator *generator = _Owner->getFontGenerator();
    CGlyphCacheManager *manager = _Owner->getFontManager();
    kvassertAs(generator && manager, "getFontGenerator() && getFontGenerator()");
    const CMatrix &localToWorld = _Owner->getLocalToWorldMatrix();
    // _Normal, _Radius and the owner's particles share their indexes, so i names the same vortex
    // in the three of them.
    for (uint32 i = 0; i < _Normal.getSize(); ++i)
    {
        const CRGBA color = getToolColor(i);
        const CMatrix frame = getMatrix(i);
        const CVector &pos = _Owner->getPos()[i];
        CPSUtil::drawDisc(*driver, _Radius[i], pos, frame, 32, color);
        CPSUtil::drawArrow(*driver, pos, _Normal[i], 1, color, CRGBA(200, 0, 200, 255));
        if (generator && manager)
        {
            // A label is placed in the world, and leaves its own matrix to the driver.
            CPSUtil::print(*driver, "v", *generator, *manager, localToWorld.mulPoint(pos), 80, CRGBA::White);
            driver->setModelMatrix(localToWorld);
        }
    }
}

} // namespace KV3D
