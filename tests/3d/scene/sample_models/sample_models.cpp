/*
 * Forms a small library whose one exported function registers an empty model class under the
 * identifier it is given.
 */
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"

struct CSampleModel : KV3D::CTransform
{
};

extern "C" void registerSampleModel(const KVMISC::CClassId &id)
{
    KV3D::CScene::registerModel<CSampleModel>(id, KV3D::TransformId);
}
