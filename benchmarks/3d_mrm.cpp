#include "support/3d/progressive_meshes.h"
#include "support/goal.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <cmath>

using namespace KV3D;
using namespace KVTEST;

WYX_GOAL(ProgressiveMeshBuilder)
{
    const auto secondsToBuild = [](uint32 cellsX)
    {
        CMeshBuildData hills = describeGrid(cellsX, 100);
        for (CVector &vertex : hills.Vertices)
            vertex.z = std::sin(vertex.x * 0.3f) * std::cos(vertex.y * 0.2f);
        return bestSeconds([&] { makeProgressiveMesh(hills, {.NumLods = 3, .Divisor = 2}); });
    };
    const double large = secondsToBuild(300);
    reportFigure("progressive mesh: seconds to build 60,000 triangles", large);
    // n log n gives 7.2, and the larger mesh fits no cache.
    reportAtMost("progressive mesh: time of 60,000 triangles over 10,000", large / secondsToBuild(50), 7.5);
}

WYX_GOAL(ProgressiveMeshSkinning)
{
    CScene::registerDefaultModels();
    CScene scene;
    scene.createDefaultRoots();

    const CMeshBuildData limb = describeLimb(8, 8, 16);
    std::vector<CBoneDesc> bones(limb.BonesNames.size());
    for (size_t bone = 0; bone < bones.size(); ++bone)
        bones[bone].Name = limb.BonesNames[bone];
    const CCountedPtr<CSkeletonShape> skeletonShape = new CSkeletonShape;
    skeletonShape->buildFromDescs(bones);
    auto *skeleton = static_cast<CSkeletonModel *>(skeletonShape->createInstance(scene));

    const CCountedPtr<CMeshMRM> mesh = makeProgressiveMesh(limb).release();
    CTransformShape *skin = mesh->createInstance(scene);
    skeleton->bindSkin(skin);

    CMeshMRMGeom &geometry = mesh->getMeshGeom();
    std::vector<CRawSkinVertex> stream(geometry.getNumVertices());
    const auto skinBothWays = [&]
    {
        geometry.applySkin(geometry.getLods().back(), *skeleton);
        skin->renderSkinGroupGeom(0.9f, geometry.getNumVertices(), reinterpret_cast<uint8 *>(stream.data()));
    };
    skinBothWays();
    reportAtMost("progressive mesh: allocations in skinning, once warm", double(allocationsOf(skinBothWays)), 0);
}
