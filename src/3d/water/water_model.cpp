/*
 * Places a water surface in the scene, joining its shape to the height map pool that the shape
 * names. Height queries scale the pool's sample by the shape's wave factor and add the height of
 * the model. For drawing, clip cuts the outline by the view pyramid and, if something is left,
 * queues the model with the render traversal. The mapping of the diffuse texture is cached here
 * and renewed when the model has moved.
 */
#include "wyx/3d/water/water_model.h"

#include "water_timer.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/program.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/3d/water/water_shape.h"

using namespace KVMISC;

namespace KV3D
{

CWaterModel::CWaterModel()
{
    setOpacity(false);
    setTransparency(true);
    setOrderingLayer(1);
    _RenderFilterType = FilterWater;
}

CWaterModel::~CWaterModel()
{
    IWaterSurfaceObserver *observer = getOwnerScene() ? getOwnerScene()->getWaterCallback() : nullptr;
    if (!observer)
        return;
    kvassert(Shape);
    if (Shape)
        observer->waterSurfaceRemoved(getWaterShape().usesSceneWaterEnvMap());
}

void CWaterModel::registerToScene()
{
    CScene::registerModel<CWaterModel>(WaterModelId, TransformShapeId);
}

bool CWaterModel::usesVertexProgram(const IDriver &driver)
{
    return driver.supportVertexProgram(CVertexProgram::wyxvp);
}

// Shape must not be null: the cast is unchecked, so callers test it first.
CWaterShape &CWaterModel::getWaterShape() const
{
    return static_cast<CWaterShape &>(*Shape);
}

ITrack *CWaterModel::getDefaultTrack(uint32 valueId)
{
    kvassert(Shape);
    // Without a shape, OwnerBit replaces the id, which steers past the cases that read the shape
    // and on to the base class.
    switch (Shape ? valueId : OwnerBit)
    {
    case PosValue:
        return &getWaterShape().getDefaultPos();
    case RotQuatValue:
        return &getWaterShape().getDefaultRotQuat();
    case ScaleValue:
        return &getWaterShape().getDefaultScale();
    default:
        return CTransform::getDefaultTrack(valueId);
    }
}

uint32 CWaterModel::getWaterPoolID() const
{
    kvassert(Shape);
    return Shape ? getWaterShape().getPoolID() : 0;
}

float CWaterModel::getWaveHeightFactor() const
{
    kvassert(Shape);
    return Shape ? getWaterShape().getWaveHeightFactor() : 0;
}

float CWaterModel::computeWaterHeight(float x, float y)
{
    // Without a shape there is no pool: the water is flat.
    kvassert(Shape);
    if (!Shape)
        return getPos().z;
    const CWaterHeightMap &pool = CWaterPoolManager::getInstance().getPoolByID(getWaterPoolID());
    return pool.sampleHeight({x, y}) * getWaveHeightFactor() + getPos().z;
}

// The waves fade linearly with the distance from the viewer to the point at rest height, and are
// gone at half the window's width. With size 64 and unit size 2, reach is 64, so at distance 16
// three quarters of the wave height remain.
float CWaterModel::computeAttenuatedWaterHeight(float x, float y, const CVector &viewer)
{
    kvassert(Shape);
    if (!Shape)
        return getMatrix().getPos().z;
    const CWaterHeightMap &pool = CWaterPoolManager::getInstance().getPoolByID(getWaterPoolID());
    const uint32 halfSize = pool.getSize() / 2;
    const float reach = pool.getUnitSize() * static_cast<float>(halfSize);
    const float z = getMatrix().getPos().z;
    const float distance = (CVector(x, y, z) - viewer).norm();
    // Also taken when reach is 0, which keeps the division below from dividing by zero.
    if (!(distance < reach))
        return z;
    return getWaveHeightFactor() * pool.sampleHeight({x, y}) * (1 - distance / reach) + z;
}

void CWaterModel::updateDiffuseMapMatrix(bool force)
{
    // A skeleton moves what is stuck to it without changing the date.
    const bool moved = _DiffuseMappingDate != getWorldDate() || getAncestorSkeletonModel();
    if (!Shape || !(moved || force))
        return;
    _DiffuseMappingDate = getWorldDate();

    CTextureMapping local;
    getWaterShape().getDiffuseMapMatrix(local.I, local.J, local.Pos);
    // Chains world to shape with shape to texture, so that world x and y lead straight to texture
    // coordinates.
    const CMatrix toShape = getWorldMatrix().inverted();
    _DiffuseMapping = {local.mulVector(CVec2(toShape.getI())), local.mulVector(CVec2(toShape.getJ())),
                       local.mulPoint(CVec2(toShape.getPos()))};
}

void CWaterModel::computeClippedPoly()
{
    // The identity matrix leaves the outline in the shape's own space, so each world plane is
    // brought into that space before it cuts.
    getWaterShape().getShapeInWorldSpace(_ClippedPoly.Vertices, CMatrix::Identity);
    for (const CPlane &plane : getOwnerScene()->getClipTrav().WorldPyramid)
    {
        const CPlane local = plane * getWorldMatrix();
        _ClippedPoly.clip(&local, 1);
    }
}

bool CWaterModel::clip()
{
    const CHTimerScope timed(WaterRenderTimer);
    // Seen edge on, no ray from the camera would meet the surface.
    if (!Shape || getWorldPos().z == getOwnerScene()->getClipTrav().CamPos.z)
        return false;
    computeClippedPoly();
    if (_ClippedPoly.Vertices.empty())
        return false;
    getOwnerScene()->getRenderTrav().addWaterModel(this, &_WaterListNode);
    return true;
}

} // namespace KV3D
