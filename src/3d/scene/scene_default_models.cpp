/*
 * Registers the scene's own model classes, from the plain transform to the quad grid clip manager,
 * by calling each one's registerToScene. createDefaultRoots and createQuadGridClipManager ask for
 * models by class id, so this has to run before them.
 */
#include "wyx/3d/effect/flare_model.h"
#include "wyx/3d/effect/seg_remanence.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/mesh/mesh_instance.h"
#include "wyx/3d/mesh/mesh_multi_lod_instance.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/3d/vegetation/vegetable_blend_layer_model.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/3d/water/wave_maker.h"

namespace KV3D
{

void CScene::registerDefaultModels()
{
    CTransform::registerToScene();
    CCamera::registerToScene();
    CTransformShape::registerToScene();
    CMeshBaseInstance::registerToScene();
    CMeshInstance::registerToScene();
    CMeshMultiLodInstance::registerToScene();
    CMeshMRMInstance::registerToScene();
    CMeshMRMSkinnedInstance::registerToScene();
    CLandscapeModel::registerToScene();
    CSkeletonModel::registerToScene();
    CParticleSystemModel::registerToScene();
    CCluster::registerToScene();
    CFlareModel::registerToScene();
    CWaterModel::registerToScene();
    CWaveMakerModel::registerToScene();
    CVegetableBlendLayerModel::registerToScene();
    // createDefaultRoots needs this entry as well as those of CTransform and CCluster; if one is
    // missing, it leaves the scene without roots.
    CRootModel::registerToScene();
    CPointLightModel::registerToScene();
    CSegRemanence::registerToScene();
    // Without this entry createQuadGridClipManager gets no model and returns with no manager set.
    CQuadGridClipManager::registerToScene();
}

} // namespace KV3D
