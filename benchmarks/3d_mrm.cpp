#include "support/3d/progressive_meshes.h"
#include "support/goal.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    const auto secondsToBuild = [](const CMeshBuildData &hills)
    { return bestSeconds([&] { makeProgressiveMesh(hills, {.NumLods = 3, .Divisor = 2}); }); };

    // Each size keeps its best of a few builds in a row, the later ones warm; the sizes take turns at that, so that a
    // change in the machine's load falls on both.
    constexpr int Rounds = 3;
    double smallSeconds = std::numeric_limits<double>::infinity();
    double largeSeconds = smallSeconds;
    for (int round = 0; round < Rounds; ++round)
    {
        largeSeconds = std::min(largeSeconds, secondsToBuild(large));
        smallSeconds = std::min(smallSeconds, secondsToBuild(small));
    }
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
