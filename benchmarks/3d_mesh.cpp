/*
 * Times the stripifier on two grids, and the skinning of a limb on its own. CStripWork prepares a
 * grid's index buffer once, outside the timing, and its optimize is what the timed functions call.
 * The skinning goal builds the skeleton, binds the mesh's instance to it and renders, and then
 * calls applySkin directly, so drawing is no part of the time.
 */
#include "support/3d/meshes.h"
#include "support/3d/probe_scene.h"
#include "support/goal.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/stripifier.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <cmath>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// The triangles of a grid of `cellsX` x `cellsY` cells, and the buffer that the stripifier writes.
struct CStripWork
{
    CStripWork(uint32 cellsX, uint32 cellsY)
    {
        std::vector<uint32> indices;
        // Two triangles a cell: 100 x 50 cells make 10,000 triangles and 200 x 150 make 60,000.
        // Only the corners' vertex numbers are kept.
        for (const CMesh::CFace &face : describeGrid(cellsX, cellsY).Faces)
        {
            for (const CMesh::CCorner &corner : face.Corner)
                indices.push_back(static_cast<uint32>(corner.Vertex));
        }
        In.setIndexes(indices);
    }

    void optimize() { CStripifier::optimizeTriangles(In, Out); }

    CIndexBuffer In;
    CIndexBuffer Out;
};

} // namespace

WYX_GOAL(Stripifier)
{
    CStripWork few(100, 50);
    CStripWork many(200, 150);
    // The sizes take turns, so that a moment's load on the machine falls on both.
    const std::vector<double> seconds = bestSecondsInTurns({[&] { few.optimize(); }, [&] { many.optimize(); }}, 15);
    const double small = seconds[0];
    const double large = seconds[1];
    reportFigure("stripifier, 60,000 triangles, ms", large * 1000);
    // The limit is n log n growth: 6 x ln 60,000 / ln 10,000 = 6 x 11.00 / 9.21, about 7.17.
    reportAtMost("stripifier, time for 60,000 triangles over that for 10,000", large / small,
                 6 * std::log(60000.0) / std::log(10000.0));
}

WYX_GOAL(PlainSkinning)
{
    constexpr uint32 boneCount = 40;
    std::vector<CBoneDesc> bones(boneCount);
    for (uint32 bone = 0; bone < boneCount; ++bone)
        bones[bone].Name = "bone" + std::to_string(bone);
    auto *shape = new CSkeletonShape;
    shape->buildFromDescs(bones);

    CProbeScene stage;
    auto *skeleton = static_cast<CSkeletonModel *>(shape->createInstance(stage.Scene));
    CMesh *mesh = makeMesh(describeLimb(boneCount, 8, 16)).release();
    skeleton->bindSkin(mesh->createInstance(stage.Scene));
    stage.renderFrames();

    const auto skin = [&] { mesh->getMeshGeom().applySkin(*skeleton); };
    reportFigure("plain skinning, ns a vertex", bestSeconds(skin) * 1e9 / mesh->getVertexBuffer().getNumVertices());
    // Counted after the timed runs, so allocations of the first skinning do not appear.
    reportAtMost("plain skinning, allocations", static_cast<double>(allocationsOf(skin)), 0);
}
