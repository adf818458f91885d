/*
 * Gives shapes their defaults: a plain transform instance that refers back to the shape, a clip
 * test that always passes, a default box and no block geometry.
 */
#include "wyx/3d/scene/shape.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"

namespace KV3D
{

CTransformShape *IShape::createInstance(CScene &scene)
{
    auto *instance = scene.createModel<CTransformShape>(TransformShapeId);
    // Null when the scene could not create the model.
    if (instance)
        instance->Shape = this;
    return instance;
}

bool IShape::clip(const std::vector<CPlane> &, const CMatrix &)
{
    return true;
}

void IShape::getAxisBox(KVMISC::CAxisBox &box) const
{
    box = {};
}

void IShape::profileSceneRender(CRenderTrav *, CTransformShape *, bool) {}

IMeshGeom *IShape::getBlockRenderGeom(CTransformShape *, float &) const
{
    return nullptr;
}

} // namespace KV3D
