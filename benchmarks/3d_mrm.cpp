#include "support/3d/progressive_meshes.h"
#include "support/goal.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <cmath>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

WYX_GOAL(ProgressiveMeshBuilder)
{
    const auto describeHills = [](uint32 cellsX)
    {
        CMeshBuildData hills = describeGrid(cellsX, 100);
        for (CVector &vertex : hills.Vertices)
            vertex.z = std::sin(vertex.x * 0.3f) * std::cos(vertex.y * 0.2f);
        return hills;
    };
    const CMeshBuildData small = describeHills(50);
    const CMeshBuildData large = describeHills(300);
    const auto build = [](const CMeshBuildData &hills)
    { return [&hills] { makeProgressiveMesh(hills, {.NumLods = 3, .Divisor = 2}); }; };

    // The sizes take turns, so that a change in the machine's load or clock falls on both; each timed build follows an
    // untimed one of its own size, so that it finds the heap and the caches as that size leaves them.
    constexpr int Rounds = 9;
    const std::vector<double> seconds = bestSecondsInTurns({build(large), build(small)}, Rounds);
    const double largeSeconds = seconds[0];
    const double smallSeconds = seconds[1];
    reportFigure("progressive mesh: seconds to build 10,000 triangles", smallSeconds);
    reportFigure("progressive mesh: seconds to build 60,000 triangles", largeSeconds);
    // n log n gives 7.2, and the larger mesh fits no cache.
    reportAtMost("progressive mesh: time of 60,000 triangles over 10,000", largeSeconds / smallSeconds, 7.5);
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
