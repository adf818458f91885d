/*
 * Passes the hierarchy and clip traversals straight on to its sons, doing no work of its own on
 * the way.
 */
#include "wyx/3d/scene/root_model.h"

#include "wyx/3d/scene/scene.h"

namespace KV3D
{

void CRootModel::registerToScene()
{
    CScene::registerModel<CRootModel>(RootModelId, KVMISC::CClassId::Null);
}

void CRootModel::traverseHrc()
{
    _HrcSons.forEach([](CTransform &son) { son.traverseHrc(); });
}

void CRootModel::traverseClip()
{
    _ClipSons.forEach([](CTransform &son) { son.traverseClip(); });
}

} // namespace KV3D
