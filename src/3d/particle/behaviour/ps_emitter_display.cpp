/*
 * Draws the shapes of rectangle and sphere emitters for tools, one for each particle of the owner,
 * and does nothing without particles or a driver.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_util.h"

namespace KV3D
{

void CPSEmitterRectangle::showTool()
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner || _Owner->getSize() == 0)
        return;
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    const CMatrix &localToWorld = _Owner->getLocalToWorldMatrix();
    CFontGenerator *generator = _Owner->getFontGenerator();
    CGlyphCacheManager *manager = _Owner->getFontManager();
    // Bounded by both sizes, so the index stays inside the owner's and the emitter's arrays.
    for (uint32 i = 0; i < _Owner->getSize() && i < _Basis.getSize(); ++i)
    {
        if (generator && manager)
            CPSUtil::drawBasis(*driver, localToWorld, getMatrix(i), 1, *generator, *manager);
        // Set for every particle, since drawBasis also works on the driver and may leave another
        // matrix.
        driver->setModelMatrix(localToWorld);
        const CVector &p = _Owner->getPos()[i];
        // Both reach outward from the centre: a width of 2 along a unit axis gives a quad 4 wide.
        const CVector w = _Width[i] * _Basis[i].X, h = _Height[i] * _Basis[i].Y;
        CPSUtil::drawQuad(*driver, p + w + h, p + w - h, p - w - h, p - w + h, getToolColor(i));
    }
}

void CPSSphericalEmitter::showTool()
{
    if (!_Owner || _Owner->getSize() == 0)
        return;
    IDriver *driver = startToolDrawing();
    if (!driver)
        return;
    for (uint32 i = 0; i < _Owner->getSize() && i < _Radius.getSize(); ++i)
        CPSUtil::drawSphere(*driver, _Radius[i], _Owner->getPos()[i], 5, getToolColor(i));
}

} // namespace KV3D
