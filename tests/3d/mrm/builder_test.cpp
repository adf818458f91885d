#include "support/3d/progressive_meshes.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mrm_builder.h"
#include "wyx/3d/mrm/mrm_sewing_mesh.h"
#include "wyx/3d/mrm/mrm_skin_weights.h"
#include "wyx/misc/runtime/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

using namespace KV3D;
using namespace KVTEST;

namespace
{

using TTriangle = std::array<CVector, 3>;

CMRMBuildData compile(const CMeshBuildData &mesh, const CMRMSettings &settings,
                      const std::vector<const CMeshBuildData *> &blendShapes = {})
{
    CMRMBuildData built;
    CMRMBuilder::compileMRM(mesh, blendShapes, settings, built, 2);
    return built;
}

/// One value at the corners of each triangle that has three positions, with every geomorph at one of its ends.
std::multiset<TTriangle> listTriangles(const CMRMBuildData &built, size_t lod, uint32 CMRMGeomorph::*end,
                                       CVertexBuffer::TValue value = CVertexBuffer::Position)
{
    const std::vector<CVector> positions = readVectors(built.VBuffer, CVertexBuffer::Position);
    const std::vector<CVector> values = readVectors(built.VBuffer, value);
    const std::vector<CMRMGeomorph> &geomorphs = built.Lods[lod].Geomorphs;
    std::multiset<TTriangle> triangles;
    for (const CMRMRdrPass &pass : built.Lods[lod].RdrPasses)
    {
        std::vector<uint32> wedges = pass.PBlock.getIndexes();
        for (uint32 &wedge : wedges)
        {
            wedge = wedge < geomorphs.size() ? geomorphs[wedge].*end : wedge;
            EXPECT_LT(wedge, built.Lods[lod].NumWedges);
        }
        for (auto at = wedges.begin(); at != wedges.end(); at += 3)
            if (std::set{positions[at[0]], positions[at[1]], positions[at[2]]}.size() == 3)
                triangles.insert({values[at[0]], values[at[1]], values[at[2]]});
    }
    return triangles;
}

CMeshBuildData describeHills(uint32 cells)
{
    CMeshBuildData hills = describeGrid(cells, cells);
    for (CVector &vertex : hills.Vertices)
        vertex.z = std::sin(vertex.x * 0.9f) * std::cos(vertex.y * 0.7f);
    for (size_t face = 0; face < hills.Faces.size() / 3; ++face)
        hills.Faces[face].MaterialId = 1;
    return hills;
}

TEST(MRMBuilder, EachLodMorphsIntoTheOneBelowAndTheFinestIsTheMesh)
{
    for (const CMeshBuildData &mesh : {describeHills(10), describeLimb(3, 4, 8), describeBox()})
    {
        const CMRMBuildData built = compile(mesh, {.NumLods = 4, .Divisor = 3});
        ASSERT_EQ(built.Lods.size(), 4u);
        EXPECT_TRUE(built.Lods[0].Geomorphs.empty());

        std::multiset<TTriangle> source;
        for (const CMesh::CFace &face : mesh.Faces)
        {
            const auto &[a, b, c] = face.Corner;
            source.insert({mesh.Vertices[a.Vertex], mesh.Vertices[b.Vertex], mesh.Vertices[c.Vertex]});
        }
        EXPECT_EQ(listTriangles(built, 3, &CMRMGeomorph::From), source);

        const size_t fewest = mesh.Faces.size() / 3;
        for (size_t lod = 1; lod < 4; ++lod)
        {
            EXPECT_EQ(listTriangles(built, lod, &CMRMGeomorph::To), listTriangles(built, lod - 1, &CMRMGeomorph::From));
            const size_t wanted = (mesh.Faces.size() - fewest) * (lod - 1) / 3 + fewest;
            EXPECT_LE(built.Lods[lod - 1].getNumTriangles(), wanted);
            EXPECT_GE(built.Lods[lod - 1].getNumTriangles() + 3, wanted);
        }
    }
}

TEST(MRMBuilder, AFlatGridStaysFlatAndKeepsItsTextureInPlace)
{
    // With a third coordinate the texture can be read like the positions, which it copies.
    CMeshBuildData grid = describeGrid(8, 8);
    grid.NumCoords[0] = 3;
    for (CMesh::CFace &face : grid.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            corner.Uvws[0] *= 8;

    const CMRMBuildData built = compile(grid, {.NumLods = 5, .Divisor = 10});
    for (const CVector &position : readVectors(built.VBuffer, CVertexBuffer::Position))
        EXPECT_EQ(position.z, 0);
    for (size_t lod = 0; lod < built.Lods.size(); ++lod)
        EXPECT_EQ(listTriangles(built, lod, &CMRMGeomorph::To, CVertexBuffer::TexCoord0),
                  listTriangles(built, lod, &CMRMGeomorph::To));
}

TEST(MRMBuilder, TheCheapestEdgeGoesFirstAndABorderVertexKeepsItsPlace)
{
    // The middle of a 2 x 2 grid, moved next to the vertex at (1, 0).
    CMeshBuildData grid = describeGrid(2, 2);
    grid.VertexFlags = CVertexBuffer::PositionFlag;
    grid.Vertices[4] = {1, 0.25f, 0};
    const CMRMBuildData built = compile(grid, {.NumLods = 3, .Divisor = 2});

    const std::vector<CVector> positions = readVectors(built.VBuffer, CVertexBuffer::Position);
    ASSERT_EQ(built.Lods[2].Geomorphs.size(), 1u);
    EXPECT_EQ(positions[built.Lods[2].Geomorphs[0].From], CVector(1, 0.25f, 0));
    EXPECT_EQ(positions[built.Lods[2].Geomorphs[0].To], CVector(1, 0, 0));
    EXPECT_EQ(built.Lods[1].getNumTriangles(), 6u);
}

TEST(MRMBuilder, AVertexBetweenTwoMaterialsKeepsItsPlace)
{
    // The first interior vertex of a 4 x 2 grid, moved next to the middle one, where the right half's material may
    // begin. Their edge goes first; with one material they meet halfway.
    const auto whereTheMovedVertexGoes = [](bool twoMaterials)
    {
        CMeshBuildData grid = describeGrid(4, 2);
        grid.VertexFlags = CVertexBuffer::PositionFlag;
        for (CMesh::CFace &face : grid.Faces)
            face.MaterialId = twoMaterials && std::ranges::any_of(face.Corner, [&](const CMesh::CCorner &corner)
                                                                  { return grid.Vertices[corner.Vertex].x > 2; });
        grid.Vertices[6] = {1.75f, 1, 0};
        const CMRMBuildData built = compile(grid, {.NumLods = 3, .Divisor = 2});

        const std::vector<CVector> positions = readVectors(built.VBuffer, CVertexBuffer::Position);
        const std::vector<CMRMGeomorph> &geomorphs = built.Lods[2].Geomorphs;
        const auto moved = std::ranges::find_if(geomorphs, [&](const CMRMGeomorph &geomorph)
                                                { return positions[geomorph.From] == CVector(1.75f, 1, 0); });
        return moved == geomorphs.end() ? std::optional<CVector>() : positions[moved->To];
    };
    EXPECT_EQ(whereTheMovedVertexGoes(true), CVector(2, 1, 0));
    EXPECT_EQ(whereTheMovedVertexGoes(false), CVector(1.875f, 1, 0));
}

TEST(MRMBuilder, AnEdgeWhoseFacesPartAtOneEndOnlyIsNotTakenForOneThatCrossesSeams)
{
    // The first interior vertex of a 4 x 2 grid, moved next to the middle one; both lie on seams of the texture. The
    // faces under their edge have coordinates of their own at the moved vertex only, and those right of the middle
    // vertex have their own there. That edge follows a seam at one end: it costs the same whichever end it is taken
    // from, and its collapse, the first, mixes no coordinates from the two sides of a seam.
    CMeshBuildData grid = describeGrid(4, 2);
    // A third coordinate, so that the texture can be read like the positions.
    grid.NumCoords[0] = 3;
    grid.Vertices[6] = {1.6f, 1, 0};
    for (CMesh::CFace &face : grid.Faces)
    {
        const CVector centre = (grid.Vertices[face.Corner[0].Vertex] + grid.Vertices[face.Corner[1].Vertex] +
                                grid.Vertices[face.Corner[2].Vertex]) /
                               3;
        for (CMesh::CCorner &corner : face.Corner)
        {
            if (corner.Vertex == 6 && centre.y < 1)
                corner.Uvws[0] = {9, 9, 0};
            if (corner.Vertex == 7 && centre.x > 2.2f)
                corner.Uvws[0] = {7, 7, 0};
        }
    }
    const CMRMBuildData built = compile(grid, {.NumLods = 5, .Divisor = 2});

    ASSERT_EQ(built.Lods[3].getNumTriangles(), 14u);
    for (const TTriangle &triangle : listTriangles(built, 3, &CMRMGeomorph::To, CVertexBuffer::TexCoord0))
        for (const CVector &uv : triangle)
            EXPECT_TRUE(uv.x <= 1 || uv.x == 7 || uv.x == 9) << uv.x << ", " << uv.y;
}

TEST(MRMBuilder, TakesTinyAndDegenerateMeshes)
{
    const CMRMBuildData tiny = compile(describeGrid(1, 1), {.NumLods = 3, .Divisor = 1});
    for (const CMRMLod &lod : tiny.Lods)
    {
        EXPECT_EQ(lod.getNumTriangles(), 2u);
        EXPECT_EQ(lod.NumWedges, 4u);
    }

    CMeshBuildData damaged = describeGrid(3, 3);
    damaged.Faces[0].Corner[1] = damaged.Faces[0].Corner[0];
    damaged.Faces[5].Corner.fill(damaged.Faces[5].Corner[0]);
    EXPECT_LE(compile(damaged, {.NumLods = 2, .Divisor = 3}).Lods[0].getNumTriangles(), 8u);
}

TEST(MRMBuilder, GivesEachCornerWhoseValueIsNotANumberAWedgeOfItsOwn)
{
    // Wedges are told apart by value, and such a value equals none, itself included: the middle of the grid has one
    // wedge for each of its corners, and every other vertex one for all of them.
    CMeshBuildData grid = describeGrid(2, 2);
    size_t middleCorners = 0;
    for (CMesh::CFace &face : grid.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            if (corner.Vertex == 4)
            {
                corner.Normal.x = std::numeric_limits<float>::quiet_NaN();
                ++middleCorners;
            }
    const CMRMBuildData built = compile(grid, {.NumLods = 1});
    EXPECT_EQ(built.Lods.at(0).NumWedges, 8 + middleCorners);
}

TEST(MRMBuilder, ACornerWhoseValueIsNotANumberLeavesTheOtherCornersOfItsVertexTheirs)
{
    // The middle of the grid has six corners; one of them, the first or the last, has a normal that is not a number.
    for (const bool first : {true, false})
    {
        CMeshBuildData grid = describeGrid(2, 2);
        std::vector<CMesh::CCorner *> middle;
        for (CMesh::CFace &face : grid.Faces)
            for (CMesh::CCorner &corner : face.Corner)
                if (corner.Vertex == 4)
                    middle.push_back(&corner);
        (first ? middle.front() : middle.back())->Normal.x = std::numeric_limits<float>::quiet_NaN();

        const CMRMBuildData built = compile(grid, {.NumLods = 1});
        const std::vector<CVector> positions = readVectors(built.VBuffer, CVertexBuffer::Position);
        const std::vector<CVector> normals = readVectors(built.VBuffer, CVertexBuffer::Normal);
        size_t lost = 0;
        size_t kept = 0;
        for (const CMRMRdrPass &pass : built.Lods.at(0).RdrPasses)
            for (const uint32 wedge : pass.PBlock.getIndexes())
                if (positions[wedge] == grid.Vertices[4])
                    ++(std::isnan(normals[wedge].x) ? lost : kept);
        EXPECT_EQ(lost, 1u) << first;
        EXPECT_EQ(kept, middle.size() - 1) << first;
    }
}

TEST(MRMBuilder, RefusesWhatItCannotBuild)
{
    const CMeshBuildData grid = describeGrid(2, 2);
    const CMeshBuildData other = describeGrid(2, 3);
    EXPECT_THROW(compile(grid, {.NumLods = 0}), KVMISC::Exception);
    EXPECT_THROW(compile(grid, {.Divisor = 0}), KVMISC::Exception);
    // Past a distance that is no number, no level is one, and the mesh would show its coarsest LOD however near.
    const float infinity = std::numeric_limits<float>::infinity();
    const CMRMSettings endless[] = {{.DistanceCoarsest = infinity},
                                    {.DistanceMiddle = infinity, .DistanceCoarsest = infinity},
                                    {.DistanceFinest = std::numeric_limits<float>::quiet_NaN()}};
    for (const CMRMSettings &settings : endless)
        EXPECT_THROW(compile(grid, settings), KVMISC::Exception) << &settings - endless;
    CMeshBuildData fewerFaces = grid;
    fewerFaces.Faces.pop_back();
    const CMeshBuildData *const unlike[] = {&other, &fewerFaces};
    for (const CMeshBuildData *shape : unlike)
        EXPECT_THROW(compile(grid, {}, {shape}), KVMISC::Exception) << "a blend shape unlike its mesh";

    CMeshBuildData huge;
    for (sint32 vertex = 0; vertex < 65538; ++vertex)
    {
        huge.Vertices.emplace_back(float(vertex), 0, 0);
        (vertex % 3 == 0 ? huge.Faces.emplace_back() : huge.Faces.back()).Corner[vertex % 3].Vertex = vertex;
    }
    EXPECT_THROW(compile(huge, {.NumLods = 1}), KVMISC::Exception);
}

TEST(MRMBuilder, ABlendShapeKeepsOnlyTheDeltasThatShow)
{
    CMeshBuildData grid = describeGrid(4, 4);
    grid.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
    CMeshBuildData lifted = grid;
    for (CVector &vertex : lifted.Vertices)
        vertex.z = vertex.x;
    for (CMesh::CFace &face : lifted.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            --corner.Color.R;

    const CMRMBuildData built = compile(grid, {.NumLods = 3, .Divisor = 4}, {&lifted, &grid});
    const CMorphTarget &target = built.BlendShapes.at(0);
    EXPECT_TRUE(target.NormalDeltas.empty() && target.UVDeltas.empty() && target.ColorDeltas.empty());
    EXPECT_TRUE(built.BlendShapes.at(1).VertexIndices.empty());

    // Merged vertices included: the shape goes through the collapses with the mesh.
    const std::vector<CVector> positions = readVectors(built.VBuffer, CVertexBuffer::Position);
    EXPECT_EQ(std::ssize(target.PositionDeltas), std::ranges::count_if(positions, [](auto &at) { return at.x > 0; }));
    for (size_t entry = 0; entry < target.VertexIndices.size(); ++entry)
        EXPECT_EQ(target.PositionDeltas.at(entry), CVector(0, 0, positions[target.VertexIndices[entry]].x));
}

TEST(MRMSkinWeights, AreSortedMergedAndCutAsTheModeSays)
{
    using TSkin = CMesh::CSkinWeight;
    EXPECT_EQ(renormalizeSkinWeight({{5, 7, 9}, {1, 3, 0}}), (TSkin{{7, 5}, {0.75f, 0.25f}}));

    const TSkin one{{1}, {1}};
    const TSkin two{{2, 3}, {0.5f, 0.5f}};
    EXPECT_EQ(collapseSkinWeight(one, two, 0.5f, CMRMSettings::SkinReductionFewer), one);
    EXPECT_EQ(collapseSkinWeight(one, two, 0.5f, CMRMSettings::SkinReductionMore), (TSkin{{1, 2}, {2.f / 3, 1.f / 3}}));
    EXPECT_EQ(collapseSkinWeight(one, two, 0.5f, CMRMSettings::SkinReductionUpToFour),
              (TSkin{{1, 2, 3}, {0.5f, 0.25f, 0.25f}}));
    EXPECT_EQ(collapseSkinWeight(two, {{3}, {1}}, 0.5f, CMRMSettings::SkinReductionMore),
              (TSkin{{3, 2}, {0.75f, 0.25f}}));
    // At either end the weight is the vertex's own, whatever the mode would keep.
    EXPECT_EQ(collapseSkinWeight(two, one, 0, CMRMSettings::SkinReductionFewer), two);
    EXPECT_EQ(collapseSkinWeight(one, two, 1, CMRMSettings::SkinReductionFewer), two);
}

TEST(MRMSewing, StraightStretchesGoFirst)
{
    CMesh::CSewingInterface square;
    for (const auto &[x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}})
        square.Vertices.push_back({{float(x), float(y), 0}, {}});
    CMRMSewingMesh sewing;
    sewing.build(square, 3, 2);

    EXPECT_EQ(sewing.getNumCollapseEdge(2), 2);
    sint32 removed = -1;
    EXPECT_EQ(sewing.mustCollapseEdge(2, {0, 1}, removed), -1);
    EXPECT_EQ(sewing.mustCollapseEdge(2, {4, 3}, removed), 1);
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(sewing.mustCollapseEdge(1, {7, 0}, removed), 1);
    EXPECT_EQ(removed, 7);
}

TEST(MRMSewing, MeshesThatShareAnInterfaceHaveTheSameBorderInEveryLod)
{
    constexpr uint32 sides = 12;
    const auto listBorders = [](CMeshBuildData tube, float direction)
    {
        tube.SewingInterfaces.resize(1);
        tube.SewingInterfaceLinks.resize(tube.Vertices.size());
        for (CVector &vertex : tube.Vertices)
            vertex.z *= direction;
        for (uint32 side = 0; side < sides; ++side)
        {
            tube.SewingInterfaces[0].Vertices.push_back({tube.Vertices[side], {}});
            tube.SewingInterfaceLinks[side] = {0, sint32(side)};
        }

        const CMRMBuildData built = compile(tube, {.NumLods = 3, .Divisor = 3});
        std::vector<std::set<CVector>> borders(3);
        for (size_t lod = 0; lod < 3; ++lod)
            for (const TTriangle &triangle : listTriangles(built, lod, &CMRMGeomorph::From))
                std::ranges::copy_if(triangle, std::inserter(borders[lod], borders[lod].end()),
                                     [](const CVector &corner) { return corner.z == 0; });
        return borders;
    };

    const auto borders = listBorders(describeLimb(2, 4, sides), 1);
    EXPECT_EQ(borders, listBorders(describeLimb(3, 2, sides), -0.3f));
    EXPECT_EQ((std::array{borders[0].size(), borders[1].size(), borders[2].size()}), (std::array<size_t, 3>{4, 8, 12}));
}

TEST(LevelDetailCurve, LeadsFromDistanceToTrianglesAndBackToTheSameLevel)
{
    CLevelDetailCurve curve{100, 1100};
    ASSERT_TRUE(curve.changeDistances(5, 30, 200));
    // An infinite coarsest distance leaves no level that is a number, and the mesh would show its coarsest LOD.
    const float infinity = std::numeric_limits<float>::infinity();
    const std::array<float, 3> refused[] = {{0, 10, 10}, {-1, 2, 3}, {0, 10, infinity}, {0, infinity, infinity}};
    for (const auto &[finest, middle, coarsest] : refused)
        EXPECT_FALSE(curve.changeDistances(finest, middle, coarsest)) << coarsest;
    EXPECT_EQ(curve.DistanceCoarsest, 200);
    EXPECT_NEAR(curve.levelFromDistance(30), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(curve.trianglesAtDistance(5), 1150);
    EXPECT_EQ(curve.trianglesAtDistance(200), 100);
    EXPECT_NEAR(curve.levelFromPolygonCount(curve.trianglesAtDistance(30)), 0.5f, 1e-5);
    EXPECT_EQ(curve.levelFromPolygonCount(140), 0);

    // A middle distance a millimetre from the finest, with a coarsest one far off: half the detail is lost within a few
    // millimetres, and at 90 metres only the coarsest is left.
    ASSERT_TRUE(curve.changeDistances(0, 0.001f, 1e6));
    EXPECT_EQ(curve.levelFromDistance(90), 0);
    EXPECT_EQ(curve.trianglesAtDistance(90), 100);
    // A curve read from a file is taken as stored, but its level stays in range, and with it the triangles it asks.
    curve.DistanceExponent = -infinity;
    EXPECT_EQ(curve.levelFromDistance(90), 1);
    EXPECT_FLOAT_EQ(curve.trianglesAtDistance(90), 1150);
    // Where the level is no number, as with a stored exponent or a camera that is none, the mesh asks for the least.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    curve.DistanceExponent = 1;
    EXPECT_EQ(curve.trianglesAtDistance(nan), 100);
    curve.DistanceExponent = nan;
    EXPECT_EQ(curve.trianglesAtDistance(90), 100);
}

} // namespace
