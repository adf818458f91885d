/*
 * Draws the zones as shapes for the tools: a quad for a plane or a rectangle, a sphere, a disc or
 * a cylinder for the others. Each show method gets its driver from startToolDrawing, draws nothing
 * without one, then takes one index at a time for the shape's size, place and colour. All but the
 * sphere get a frame from getMatrix and show its axes through drawFrame.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_util.h"

namespace KV3D
{

namespace
{

/// The basis display at every instance needs the owner's fonts; without them the frame is left out.
void drawFrame(CPSLocated &owner, IDriver &driver, const CMatrix &frame)
{
    CFontGenerator *generator = owner.getFontGenerator();
    CGlyphCacheManager *manager = owner.getFontManager();
    if (generator && manager)
        CPSUtil::drawBasis(driver, owner.getLocalToWorldMatrix(), frame, 1, *generator, *manager);
    // Set even when the basis was left out, so that the shape drawn after this call is placed by
    // the owner's matrix.
    driver.setModelMatrix(owner.getLocalToWorldMatrix());
}

} // namespace

void CPSZonePlane::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    for (uint32 i = 0; i < _Normal.getSize(); ++i)
    {
        const CMatrix frame = getMatrix(i);
        drawFrame(*_Owner, *driver, frame);
        // The corners lie two axis lengths from the centre: with unit axes at the origin they are
        // (2, 2), (2, -2), (-2, -2) and (-2, 2), a square of side 4.
        const CVector p = frame.getPos(), x = 2 * frame.getI(), y = 2 * frame.getJ();
        CPSUtil::drawQuad(*driver, p + x + y, p + x - y, p - x - y, p - x + y, getToolColor(i));
    }
}

void CPSZoneSphere::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    for (uint32 i = 0; i < _Radius.getSize(); ++i)
        CPSUtil::drawSphere(*driver, _Radius[i].R, _Owner->getPos()[i], 5, getToolColor(i));
}

void CPSZoneDisc::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    for (uint32 i = 0; i < _Radius.getSize(); ++i)
    {
        const CMatrix frame = getMatrix(i);
        CPSUtil::drawDisc(*driver, _Radius[i].R, frame.getPos(), frame, 32, getToolColor(i));
        drawFrame(*_Owner, *driver, frame);
    }
}

void CPSZoneCylinder::show()
{
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    for (uint32 i = 0; i < _Basis.getSize(); ++i)
    {
        const CMatrix frame = getMatrix(i);
        CPSUtil::drawCylinder(*driver, frame.getPos(), frame, _Dimensions[i], 32, getToolColor(i));
        drawFrame(*_Owner, *driver, frame);
    }
}

void CPSZoneRectangle::show()
{
    kvassertAs(_Owner, "_Owner");
    IDriver *driver = startToolDrawing();
    if (!driver || _Owner->getSize() == 0)
        return;
    for (uint32 i = 0; i < _Basis.getSize(); ++i)
    {
        const CMatrix frame = getMatrix(i);
        drawFrame(*_Owner, *driver, frame);
        // Width and height count from the centre, so a width of 3 draws a side of 6.
        const CVector p = frame.getPos(), w = _Width[i] * _Basis[i].X, h = _Height[i] * _Basis[i].Y;
        CPSUtil::drawQuad(*driver, p + w + h, p + w - h, p - w - h, p - w + h, getToolColor(i));
    }
}

} // namespace KV3D
