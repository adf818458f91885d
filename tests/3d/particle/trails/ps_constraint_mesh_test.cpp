/*
 * Drives CPSConstraintMesh, which draws a mesh copy for each particle, from shape names through to
 * the draws a recording driver receives. A typical test puts small built meshes into a fixture's
 * shape bank, binds a kind to the fixture's located, names the shapes, adds particles and draws
 * one pass. It then compares positions, colours, normals or triangle counts with values worked out
 * by hand. Names are resolved through the bank of the scene the kind's system is in, so the scene
 * has to be set before meshes are queried or drawn. Prepared batches of 64 copies live in a
 * display share common to all kinds, and several tests check that one user's data does not leak to
 * the next.
 */
#include "../kinds/fixed_maker.h"
#include "../kinds/stored_systems.h"
#include "damaged_shapes.h"
#include "support/3d/probe_scene.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "trail_fixture.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace KV3D;
using KVMISC::CUV;
using KVMISC::CVector;
using KVTEST::CParticleFixture;

namespace
{

/// A mesh of `triangles` triangles whose corners are vertices of their own, all shifted by `offset`, and all of
/// `color` when it is given.
CCountedPtr<CMesh> makeMesh(uint32 triangles, const CVector &offset = CVector::Null,
                            std::optional<CRGBA> color = std::nullopt)
{
    // Triangle k has its corners at (k, 0, 0), (k, 1, 0) and (k, 2, 0) before the offset, so a
    // mesh has 3 * triangles vertices. The tests derive their expected positions and counts from
    // this layout.
    CMesh::CMeshBuildData build;
    build.VertexFlags = CVertexBuffer::PositionFlag | (color ? CVertexBuffer::PrimaryColorFlag : 0);
    for (uint32 k = 0; k < triangles; ++k)
    {
        CMesh::CFace &face = build.Faces.emplace_back();
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            face.Corner[corner].Vertex = sint32(build.Vertices.size());
            // White is a filler for a mesh whose flags ask for no colour slot.
            face.Corner[corner].Color = color.value_or(CRGBA::White);
            build.Vertices.push_back(offset + CVector(float(k), float(corner), 0));
        }
    }
    CMeshBase::CMeshBaseBuildData base;
    // One material leads to one render pass, which the display share tests count on.
    base.Materials.emplace_back();
    CCountedPtr<CMesh> mesh = new CMesh;
    mesh->build(base, build);
    return mesh;
}

/// The scene and its bank, made before the system and gone after it, whose kinds give their meshes back to the bank.
struct CSceneWithBank
{
    // Declared before Scene, hence destroyed after it: the scene is given a pointer to this bank.
    // As the first base of CMeshFixture, the pair also outlives the particle system.
    CShapeBank Bank;
    CScene Scene;
};

/// A fixture whose system lives in a scene with a shape bank.
struct CMeshFixture : CSceneWithBank, CParticleFixture
{
    CMeshFixture() : CParticleFixture(256)
    {
        CPSConstraintMesh::initPrerotatedMeshVB();
        Scene.setShapeBank(&Bank);
        // The shapes that the tests add have no file to be read again from once the bank lets them go.
        Bank.setShapeCacheSize("default", 16);
        // The system comes from the second base, so both it and the scene exist by the time this
        // body runs.
        System.setScene(&Scene);
    }
};

/// The colours of two particles of colour (255, 128, 255, 255) drawn as copies of `mesh` by a driver that stores
/// colours in `format`: one draw of six corners is asked for.
std::vector<CRGBA> modulatedColours(const CCountedPtr<CMesh> &mesh, CVertexBuffer::TVertexColorFormat format)
{
    // The fixture dies on return, so the colours are copied out of its driver.
    CMeshFixture fixture;
    // The format is set before the draw, since the copies take their byte order from the driver.
    fixture.Driver.Caps.ColorFormat = format;
    fixture.Bank.add("tinted.shape", CCountedPtr<IShape>(mesh.get()));
    auto &meshes = fixture.bind(new CPSConstraintMesh);
    meshes.setShape("tinted.shape");
    meshes.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA(255, 128, 255, 255)));
    fixture.add(2);
    fixture.draw(meshes, PSPassOpaque);
    // EXPECT lets the function go on after a failure, which is why the next statement tests for an
    // empty list before indexing it.
    EXPECT_EQ(fixture.Driver.Draws.size(), 1u);
    const std::vector<CRGBA> colors =
        fixture.Driver.Draws.empty() ? std::vector<CRGBA>{} : fixture.Driver.Draws[0].Colors;
    EXPECT_EQ(colors.size(), 6u);
    return colors;
}

} // namespace

TEST(PSConstraintMesh, NamesGiveVertexCountsOrTheReasonTheyFailed)
{
    CMeshFixture fixture;
    fixture.Bank.add("full.shape", CCountedPtr<IShape>(makeMesh(170).get())); // 510 vertices
    // 171 triangles make 513 vertices, which is refused, while the 510 of the mesh above are
    // accepted.
    fixture.Bank.add("too big.shape", CCountedPtr<IShape>(makeMesh(171).get()));
    auto &meshes = fixture.bind(new CPSConstraintMesh);
    const std::string names[] = {"full.shape", "missing.shape", "too big.shape"};
    // One bad name is enough to make the list invalid, yet each name still gets its own count or
    // error code in list order.
    meshes.setShapeList(names, 3);
    std::vector<sint32> counts;
    EXPECT_FALSE(meshes.getShapeVertexCounts(counts));
    EXPECT_EQ(counts,
              (std::vector<sint32>{510, CPSConstraintMesh::ShapeNotLoaded, CPSConstraintMesh::ShapeTooManyVertices}));
    EXPECT_FALSE(meshes.allShapesValid());
    fixture.add(10);
    // 10 particles times the 12 triangles of a cube; the valid mesh in the list is not drawn
    // either.
    EXPECT_EQ(meshes.getNumWantedTris(), 120u) << "the placeholder cube stands in";

    meshes.setShape("full.shape");
    EXPECT_TRUE(meshes.hasOpaqueFaces());
    EXPECT_TRUE(meshes.allShapesValid());
    // 10 particles times 170 triangles: naming a good shape replaces the placeholder at once.
    EXPECT_EQ(meshes.getNumWantedTris(), 1700u);

    // Meshes that morph into each other need the same vertices.
    fixture.Bank.add("two.shape", CCountedPtr<IShape>(makeMesh(2).get()));
    fixture.Bank.add("three.shape", CCountedPtr<IShape>(makeMesh(3).get()));
    const std::string unlike[] = {"two.shape", "three.shape"};
    meshes.setShapeList(unlike, 2);
    // The kind keeps the names it was given even though it draws the placeholder.
    EXPECT_EQ(meshes.getShape(1), "three.shape");
    EXPECT_FALSE(meshes.getShapeVertexCounts(counts));
    // Both meshes load, so real counts come back, 2 * 3 and 3 * 3; the false result comes from
    // their difference.
    EXPECT_EQ(counts, (std::vector<sint32>{6, 9}));
    EXPECT_FALSE(meshes.allShapesValid());
    EXPECT_EQ(meshes.getNumWantedTris(), 120u);
}

TEST(PSConstraintMesh, ADamagedShapeFileFailsAsOneThatWillNotLoad)
{
    for (const auto &[damage, content] : KVTEST::damagedShapeFiles())
    {
        // A new folder for each kind of damage, under the same file name, so the search path must
        // be emptied between rounds.
        KVTEST::CTempDir folder;
        folder.write("damaged constraint mesh.shape", std::string_view(content));
        // Makes the bare file name given to setShape resolvable to this folder.
        KVMISC::CPath::addSearchPath(folder.path());
        {
            // The inner scope ends the fixture, and with it the bank, before the path map is
            // cleared.
            CMeshFixture fixture;
            auto &meshes = fixture.bind(new CPSConstraintMesh);
            meshes.setShape("damaged constraint mesh.shape");
            fixture.add(2);
            fixture.draw(meshes, PSPassOpaque);
            ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << damage;
            // Two particles times the 12 triangles of the cube.
            EXPECT_EQ(fixture.Driver.Draws[0].getPrimitiveCount(), 2u * 12) << "the placeholder cube stands in";
            std::vector<sint32> counts;
            EXPECT_FALSE(meshes.getShapeVertexCounts(counts));
            EXPECT_EQ(counts, std::vector<sint32>{CPSConstraintMesh::ShapeNotLoaded}) << damage;
        }
        // The next round writes the same file name into another folder, and a leftover entry would
        // still point at this one.
        KVMISC::CPath::clearMap();
    }
}

TEST(PSConstraintMesh, DrawsBatchesOf64CopiesThroughTheSharedIndexBlocks)
{
    CMeshFixture fixture;
    fixture.Bank.add("tri.shape", CCountedPtr<IShape>(makeMesh(2).get()));
    auto &meshes = fixture.bind(new CPSConstraintMesh);
    meshes.setShape("tri.shape");
    meshes.setSize(2);
    // Each particle's y is its number, so a vertex position tells which particle it belongs to.
    fixture.add(150, [](uint32 k) { return CVector(0, float(k), 0); });
    fixture.draw(meshes, PSPassOpaque);

    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 3u);
    // 150 particles split as 64 + 64 + 22.
    const uint32 expected[] = {64, 64, 22};
    for (uint32 batch = 0; batch < 3; ++batch)
    {
        EXPECT_EQ(draws[batch].getPrimitiveCount(), 2 * expected[batch]);
        EXPECT_EQ(draws[batch].BufferName, "CPSConstraintMesh::CMeshDisplay");
        // A copy has 6 vertices, so the 22 copies of the last batch may use indices 0 to 131. The
        // index block is built for 64 copies, and a draw that took too much of it would reach
        // vertices of an earlier batch.
        for (const uint32 index : draws[batch].Indexes)
            EXPECT_LT(index, 6 * expected[batch]);
    }
    // Copy 5 of the last batch is particle 133: its vertices are the mesh's, doubled, around its position.
    const auto vertices = KVTEST::verticesOf(draws[2]);
    // Particle 2 * 64 + 5 = 133. Vertex 4 is corner 1 of triangle 1, at (1, 1, 0), which size 2
    // turns into (2, 2, 0).
    EXPECT_EQ(vertices.at(5 * 6 + 4), CVector(2, 133 + 2, 0));
    // Each fixture draw starts with an empty record, and the reference above sees that too, so the
    // vertices had to be read out before this call.
    fixture.draw(meshes, PSPassTransparent);
    EXPECT_TRUE(fixture.Driver.Draws.empty()) << "the mesh's material writes depth";
}

// For the particle colour (255, 128, 255, 255) the products are 200 * 255 / 256 = 199, 100 * 128 /
// 256 = 50, 50 * 255 / 256 = 49 and 255 * 255 / 256 = 254, all rounded down. Read back as a CRGBA,
// the blue byte appears in the red place.
TEST(PSConstraintMesh, MeshColoursModulateInTheDriversByteOrder)
{
    // Each component is the product of the particle's and the mesh's, over 256, stored blue first.
    for (const CRGBA &color :
         modulatedColours(makeMesh(1, CVector::Null, CRGBA(200, 100, 50, 255)), CVertexBuffer::BGRA))
        EXPECT_EQ(color, CRGBA(49, 50, 199, 254));
}

// Vertex k of the mesh, at (k, k + 1, 0), holds the texture coordinates (k, 2k, 3k) in three floats.
TEST(PSConstraintMesh, CopiesTheMeshInTheTypesThatItStoresItsValuesIn)
{
    CMesh::CMeshBuildData build;
    build.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
    // Three coordinates instead of the usual two make the texture slot wider, so copying it as two
    // floats would misplace data.
    build.NumCoords[0] = 3;
    CMesh::CFace &face = build.Faces.emplace_back();
    for (uint32 k = 0; k < 3; ++k)
    {
        face.Corner[k].Vertex = sint32(k);
        face.Corner[k].Uvws[0] = CVector(float(k), float(2 * k), float(3 * k));
        build.Vertices.push_back(CVector(float(k), float(k + 1), 0));
    }
    CMeshBase::CMeshBaseBuildData base;
    base.Materials.emplace_back();
    CCountedPtr<CMesh> mesh = new CMesh;
    mesh->build(base, build);
    // The rest of the test proves nothing unless the built buffer really stores three floats.
    ASSERT_EQ(mesh->getVertexBuffer().getValueType(CVertexBuffer::TexCoord0), CVertexBuffer::Float3);

    // The mesh has no colours, so with a scheme the copies need a colour that the source vertices
    // lack, and the two layouts differ.
    for (const bool colored : {false, true})
    {
        CMeshFixture fixture;
        fixture.Bank.add("uvw.shape", CCountedPtr<IShape>(mesh.get()));
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        meshes.setShape("uvw.shape");
        meshes.setSize(1);
        if (colored)
            meshes.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA(10, 20, 30, 40)));
        fixture.add(2, [](uint32 particle) { return CVector(0, 0, float(10 * particle)); });
        fixture.draw(meshes, PSPassOpaque);

        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << colored;
        const auto &draw = fixture.Driver.Draws[0];
        // Both lists hold one entry for each drawn corner; equal sizes let the loop index them
        // together.
        ASSERT_EQ(draw.UVs.size(), draw.Indexes.size()) << colored;
        for (uint32 corner = 0; corner < draw.Indexes.size(); ++corner)
        {
            // Each copy has 3 vertices: index 4 is vertex 1 of particle 1, expected at (1, 2, 10)
            // with coordinates (1, 2).
            const uint32 particle = draw.Indexes[corner] / 3;
            const auto k = float(draw.Indexes[corner] % 3);
            EXPECT_EQ(draw.Positions[corner], CVector(k, k + 1, float(10 * particle))) << colored;
            // CUV compares the first two coordinates; the third, 3k, is not part of the check.
            EXPECT_EQ(draw.UVs[corner], CUV(k, 2 * k)) << colored;
            if (colored)
            {
                // There is no mesh colour to multiply by, so the particle's colour arrives whole,
                // without the loss of a division by 256.
                EXPECT_EQ(draw.Colors.at(corner), CRGBA(10, 20, 30, 40));
            }
        }
    }
}

// A stored mesh may hold fewer than four weights, where the copies of it keep room for four.
TEST(PSConstraintMesh, ModulatesTheColoursOfAMeshWhoseVerticesLieCloserThanTheCopies)
{
    // The built mesh supplies the triangles; its vertex buffer is then replaced from bytes, which
    // must again describe 3 vertices for the indices to stay valid.
    CCountedPtr<CMesh> mesh = makeMesh(1, CVector::Null, CRGBA::White);
    // Position, primary colour and one weight, the type codes of the slots in order, 3 vertices.
    KVTEST::CBytes stored;
    stored.u8(2, 3).u16(0x1401).u8(7, 7, 4, 4, 4, 4, 4, 4, 4, 4, 12, 12, 1, 12, 1, 1).u32(3).u8(0).u32(0).str("");
    stored.u8(2);
    // Values follow slot order within a vertex: position, colour, weight.
    for (uint32 k = 0; k < 3; ++k)
        stored.f32(float(k), 1, 0).u8(200, 100, 50, 255).f32(1);
    stored.u8(0, 1, 2, 3, 4, 5, 6, 7);
    KVTEST::loadFromBytes(mesh->getVertexBuffer(), stored);
    // 12 bytes of position, 4 of colour and 4 for the single weight. A copy loop that stepped
    // through the source by the copies' own vertex size would drift from the second vertex on.
    ASSERT_EQ(mesh->getVertexBuffer().getVertexSize(), 20u);

    for (const CRGBA &color : modulatedColours(mesh, CVertexBuffer::RGBA))
        EXPECT_EQ(color, CRGBA(199, 50, 49, 254));
}

// A stored mesh may keep its colours in four floats, or in four shorts of which 32767 is the whole channel, where the
// batches tint four bytes.
TEST(PSConstraintMesh, ModulatesByTheColoursOfAMeshThatStoresThemInNumbers)
{
    const struct
    {
        uint8 Type;
        // Writes the colour of one vertex in the case's own type.
        std::function<void(KVTEST::CBytes &)> Color;
    } cases[] = {
        {CVertexBuffer::Float4, [](KVTEST::CBytes &bytes) { bytes.f32(1, 0.5f, 0.25f, 1); }},
        {CVertexBuffer::Short4, [](KVTEST::CBytes &bytes) { bytes.u16(32767, 16384, 8192, 32767); }},
    };
    for (const auto &stored : cases)
    {
        // White is overwritten by the stored colours below; if it were still used, the result
        // would be (254, 127, 254, 254).
        CCountedPtr<CMesh> mesh = makeMesh(1, CVector::Null, CRGBA::White);
        KVTEST::CBytes bytes;
        bytes.u8(2, 3).u16(0x0401).u8(7, 7, 4, 4, 4, 4, 4, 4, 4, 4, stored.Type, 12, 1, 12, 1, 1);
        bytes.u32(3).u8(0).u32(0).str("").u8(2);
        for (uint32 k = 0; k < 3; ++k)
        {
            bytes.f32(float(k), 1, 0);
            // The colour follows the position directly, matching the slot order that the header
            // bytes announce.
            stored.Color(bytes);
        }
        bytes.u8(0, 1, 2, 3, 4, 5, 6, 7);
        KVTEST::loadFromBytes(mesh->getVertexBuffer(), bytes);

        // The mesh's colour is (255, 128, 64, 255); the particles' (255, 128, 255, 255).
        for (const CRGBA &color : modulatedColours(mesh, CVertexBuffer::RGBA))
            EXPECT_EQ(color, CRGBA(254, 64, 63, 254)) << int(stored.Type);
    }
}

// A stored mesh may keep its positions in two floats or three doubles, and its normals in three shorts, where the
// batches place and turn three floats; a value in shorts also leaves the vectors after it at any byte.
TEST(PSConstraintMesh, DrawsAMeshThatStoresItsPositionsAndNormalsInOtherTypes)
{
    // Vertex k is (k, 1, 0), with the normal (0, 0, 1) where there is one.
    const struct
    {
        const char *Name;
        // Flags tells which slots the vertices have, and Types gives the value types of the first
        // three: position, normal and texture coordinate.
        uint16 Flags;
        uint8 Types[3];
        // Writes one whole vertex, whose x is the float passed in.
        std::function<void(KVTEST::CBytes &, float)> Vertex;
    } cases[] = {
        {"two floats",
         0x0001,
         {CVertexBuffer::Float2, CVertexBuffer::Float3, CVertexBuffer::Float2},
         [](KVTEST::CBytes &bytes, float k) { bytes.f32(k, 1); }},
        {"doubles and shorts",
         0x0003,
         {CVertexBuffer::Double3, CVertexBuffer::Short3, CVertexBuffer::Float2},
         [](KVTEST::CBytes &bytes, float k) { bytes.f64(k, 1, 0).u16(0, 0, 1); }},
        {"floats after shorts",
         0x0007,
         {CVertexBuffer::Float3, CVertexBuffer::Float3, CVertexBuffer::Short3},
         [](KVTEST::CBytes &bytes, float k) { bytes.f32(k, 1, 0).f32(0, 0, 1).u16(1, 2, 3); }},
    };
    for (const auto &stored : cases)
    {
        // Built with positions alone; loading the bytes below changes the vertex layout while the
        // triangle's indices stay.
        CCountedPtr<CMesh> mesh = makeMesh(1);
        KVTEST::CBytes bytes;
        bytes.u8(2, 3).u16(stored.Flags).u8(stored.Types[0], stored.Types[1], stored.Types[2]);
        bytes.u8(4, 4, 4, 4, 4, 4, 4, 12, 12, 1, 12, 1, 1).u32(3).u8(0).u32(0).str("").u8(2);
        // The writer must supply exactly the slots named in Flags, in order, or the bytes read
        // after the vertices would be out of step.
        for (uint32 k = 0; k < 3; ++k)
            stored.Vertex(bytes, float(k));
        bytes.u8(0, 1, 2, 3, 4, 5, 6, 7);
        KVTEST::loadFromBytes(mesh->getVertexBuffer(), bytes);

        CMeshFixture fixture;
        fixture.Bank.add("stored.shape", CCountedPtr<IShape>(mesh.get()));
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        meshes.setShape("stored.shape");
        // A size other than 1 shows that positions are scaled while normals keep their length.
        meshes.setSize(2);
        // A quarter turn about y: (k, 1, 0) goes to (0, 1, -k) and the normal to (1, 0, 0).
        meshes.setPlaneBasis(CPlaneBasis(CVector(0, 0, -1), CVector(0, 1, 0)));
        // 64 particles fill exactly one batch, so a single draw covers the first and the last
        // copy.
        fixture.add(64, [](uint32 particle) { return CVector(0, 0, float(10 * particle)); });
        fixture.draw(meshes, PSPassOpaque);

        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << stored.Name;
        const auto &draw = fixture.Driver.Draws[0];
        ASSERT_EQ(draw.Indexes.size(), 3u * 64) << stored.Name;
        for (uint32 corner = 0; corner < draw.Indexes.size(); ++corner)
        {
            const uint32 particle = draw.Indexes[corner] / 3;
            const auto k = float(draw.Indexes[corner] % 3);
            // Vertex (k, 1, 0) turns to (0, 1, -k) and doubles to (0, 2, -2k). For particle 1 and
            // k = 2 the z is 10 - 4 = 6.
            EXPECT_EQ(draw.Positions[corner], CVector(0, 2, float(10 * particle) - 2 * k)) << stored.Name;
            if (stored.Flags & CVertexBuffer::NormalFlag)
            {
                // The normal is turned by the same basis but not doubled by the size.
                EXPECT_EQ(draw.Normals.at(corner), CVector(1, 0, 0)) << stored.Name;
            }
        }
    }
}

// The driver holds the meshes, so the kinds draw from system copies of them; each scene's "tri.shape" is its own.
TEST(PSConstraintMesh, DrawsTheMeshOfItsSceneWhereAnotherOfTheSameNameIsHeldByTheDriver)
{
    // Returns the position of the first drawn corner. Each mesh has its own x offset, so the value
    // tells which mesh was drawn.
    const auto drawFirstCorner = [](CMeshFixture &fixture, CCountedPtr<CMesh> mesh)
    {
        fixture.Bank.add("tri.shape", CCountedPtr<IShape>(mesh.get()));
        // Hands the vertex buffer to the driver before the kind first uses it, so the copies have
        // to be built from a buffer the driver already holds.
        fixture.Driver.activeVertexBuffer(mesh->getVertexBuffer());
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        meshes.setShape("tri.shape");
        meshes.setSize(1);
        fixture.add(1, [](uint32) { return CVector::Null; });
        fixture.draw(meshes, PSPassOpaque);
        EXPECT_EQ(fixture.Driver.Draws.size(), 1u);
        // The EXPECT above does not stop the lambda, so an empty list is handled here.
        return fixture.Driver.Draws.empty() ? CVector::Null : fixture.Driver.Draws[0].Positions.at(0);
    };
    // Stays alive through the whole test, so its shape of the same name exists beside those of the
    // other two fixtures.
    CMeshFixture first;
    EXPECT_EQ(drawFirstCorner(first, makeMesh(1)), CVector(0, 0, 0));
    {
        // This fixture and its mesh are gone before the third is made. The new mesh may get the
        // same address, and a display kept by address alone would then show the old vertices.
        CMeshFixture second;
        EXPECT_EQ(drawFirstCorner(second, makeMesh(2, CVector(100, 0, 0))), CVector(100, 0, 0));
    }
    CMeshFixture third;
    EXPECT_EQ(drawFirstCorner(third, makeMesh(1, CVector(200, 0, 0))), CVector(200, 0, 0));
}

TEST(PSConstraintMesh, MorphingBlendsNeighbouringMeshes)
{
    // The meshes lie at x = 0 and x = 10, so position 0.25 gives 0.75 * 0 + 0.25 * 10 = 2.5.
    // Positions past either end stop at that end's mesh, and a NaN takes the first one.
    const struct
    {
        float Position;
        float X;
    } cases[] = {{0.25f, 2.5f}, {1.f, 10.f}, {7.f, 10.f}, {-1.f, 0.f}, {std::numeric_limits<float>::quiet_NaN(), 0.f}};
    for (const auto &[position, x] : cases)
    {
        CMeshFixture fixture;
        fixture.Bank.add("a.shape", CCountedPtr<IShape>(makeMesh(1).get()));
        fixture.Bank.add("b.shape", CCountedPtr<IShape>(makeMesh(1, CVector(10, 0, 0)).get()));
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        const std::string names[] = {"a.shape", "b.shape"};
        meshes.setShapeList(names, 2);
        meshes.setSize(1);
        meshes.setMorphPosition(position);
        fixture.add(1, [](uint32) { return CVector::Null; });
        fixture.draw(meshes, PSPassOpaque);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        // Vertex 0 is the mesh's origin corner and the particle sits at the origin, so x is the
        // blend itself.
        EXPECT_NEAR(KVTEST::verticesOf(fixture.Driver.Draws[0]).at(0).x, x, 1e-5) << position;
    }
}

TEST(PSConstraintMesh, BlendedMeshesGiveUnitNormalsAlsoAtTheirEnds)
{
    // Normals twice too long: one mesh draws them as they are, a blend of several meshes normalises them, also where
    // the morph position takes one mesh alone.
    const auto longNormals = [](const CVector &offset)
    {
        CMesh::CMeshBuildData build;
        build.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag;
        CMesh::CFace &face = build.Faces.emplace_back();
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            face.Corner[corner].Vertex = sint32(corner);
            // Length 2 separates a copied normal, with z = 2, from a normalised one, with z = 1.
            face.Corner[corner].Normal = CVector(0, 0, 2);
            build.Vertices.push_back(offset + CVector(0, float(corner), 0));
        }
        CMeshBase::CMeshBaseBuildData base;
        base.Materials.emplace_back();
        CCountedPtr<CMesh> mesh = new CMesh;
        mesh->build(base, build);
        return mesh;
    };
    // The number of names decides, not the position: one mesh keeps z = 2, while two give z = 1
    // even at 0 and 1 and at the out-of-range -3 and 4, where one mesh counts alone.
    const struct
    {
        uint32 Meshes;
        float Position;
        float NormalZ;
    } cases[] = {{1, 0.f, 2.f}, {2, 0.f, 1.f}, {2, 0.5f, 1.f}, {2, 1.f, 1.f}, {2, -3.f, 1.f}, {2, 4.f, 1.f}};
    for (const auto &[meshCount, position, normalZ] : cases)
    {
        CMeshFixture fixture;
        fixture.Bank.add("a.shape", CCountedPtr<IShape>(longNormals(CVector::Null).get()));
        fixture.Bank.add("b.shape", CCountedPtr<IShape>(longNormals(CVector(10, 0, 0)).get()));
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        const std::string names[] = {"a.shape", "b.shape"};
        // With a count of 1 the second name is ignored.
        meshes.setShapeList(names, meshCount);
        meshes.setMorphPosition(position);
        fixture.add(1, [](uint32) { return CVector::Null; });
        fixture.draw(meshes, PSPassOpaque);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        const auto &normals = fixture.Driver.Draws[0].Normals;
        // Guards the loop below, which would pass on an empty list.
        ASSERT_FALSE(normals.empty());
        for (const CVector &normal : normals)
            EXPECT_EQ(normal, CVector(0, 0, normalZ)) << meshCount << " meshes at " << position;
    }
}

TEST(PSConstraintMesh, TheDisplayShareKeepsTheLast16AndForgetsFreedMeshes)
{
    // The share is common to the whole process and may still hold entries of earlier tests. The 16
    // displays asked for first push those out, so the counts below do not depend on test order.
    auto &share = CPSConstraintMesh::getDisplayShare();
    std::vector<CCountedPtr<CMesh>> meshes;
    // The vector keeps all the meshes alive, so their addresses differ and no entry goes because
    // its mesh was freed.
    for (uint32 k = 0; k < 17; ++k)
        meshes.push_back(makeMesh(1));
    const auto display = [&](uint32 k)
    { return &share.getMeshDisplay(meshes[k].get(), meshes[k]->getVertexBuffer(), CVertexBuffer::PositionFlag); };
    CPSConstraintMesh::CMeshDisplay *first = display(0);
    // Together with mesh 0 this makes 16 entries, the most the share holds.
    for (uint32 k = 1; k < 16; ++k)
        display(k);
    EXPECT_EQ(display(0), first) << "a hit moves the entry to the front";
    // After the hit the order from newest is 0, 15, 14 down to 1, so the seventeenth mesh pushes
    // out mesh 1.
    display(16);
    EXPECT_EQ(share.getDisplayCount(), 16u);
    EXPECT_EQ(display(0), first) << "the least recently used, mesh 1, went instead";
    EXPECT_EQ(first->RenderPasses.size(), 1u);
    // Buffers are sized for a full batch of 64 copies whatever the number of particles.
    EXPECT_EQ(first->VertexBuffer.getNumVertices(), 64u * 3);
    EXPECT_EQ(first->RenderPasses[0].PbTri.getNumIndexes(), 64u * 3);

    // Frees the mesh, since the vector held the counted pointer to it. The display behind first
    // must not be used from here on.
    meshes[0] = nullptr;
    // Mesh 2 is still in the share, so this lookup adds no entry and the count shows the loss of
    // mesh 0: 16 - 1 = 15.
    display(2);
    EXPECT_EQ(share.getDisplayCount(), 15u) << "no entry outlives its mesh";
}

// 22369622 triangles, 64 times over, are more indices than a buffer counts.
TEST(PSConstraintMesh, TheDisplayShareLeavesEmptyAPassWhoseCopiesWouldHoldTooManyIndices)
{
    CCountedPtr<CMesh> mesh = makeMesh(1);
    // Every corner is vertex 0. The mesh is the test's own, so its triangles may be changed in place.
    auto &triangles = const_cast<CIndexBuffer &>(mesh->getRenderPassIndexBuffer(0, 0));
    // Sixteen bits for each index halve the memory of the 67 million indices set next.
    triangles.setFormat(CIndexBuffer::Indices16);
    // 22369622 * 3 * 64 is 4294967424, which is 2^32 + 128. In 32-bit arithmetic the product would
    // wrap to 128, and a buffer of that size would be overrun by the copying.
    triangles.setNumIndexes(22369622u * 3);
    const auto &display = CPSConstraintMesh::getDisplayShare().getMeshDisplay(mesh.get(), mesh->getVertexBuffer(),
                                                                              CVertexBuffer::PositionFlag);
    ASSERT_EQ(display.RenderPasses.size(), 1u);
    // The pass stays in the list, so pass numbers still match those of the mesh, but it has
    // nothing to draw.
    EXPECT_EQ(display.RenderPasses[0].PbTri.getNumIndexes(), 0u);
    // The vertices are still copied, as 64 * 3 of them fit easily.
    EXPECT_EQ(display.VertexBuffer.getNumVertices(), 64u * 3);
}

TEST(PSConstraintMesh, AtMost32SharedOrientationsSpin)
{
    CPSConstraintMesh meshes;
    {
        // The expectation covers the braces, so the assertion must be raised by the call inside
        // them.
        KVTEST::CExpectedAssertion expected("nbConfiguration <= ConstraintMeshMaxNumPrerotatedModels");
        meshes.hintRotateTheSame(33, 1, 2);
    }
    float low = 0;
    float high = 0;
    // The call goes on after the assertion with the count cut from 33 to 32; the two floats
    // receive the speed range and are not compared here.
    EXPECT_EQ(meshes.getHintRotateTheSame(low, high), 32u);
}

TEST(PSConstraintMesh, AKindWithoutAnimationDrawsWithTheMeshsOwnTextureMatrices)
{
    CMeshFixture fixture;
    CCountedPtr<CMesh> mesh = makeMesh(1);
    CMaterial &material = mesh->getMaterial(0);
    material.setTexture(0, new CTextureMem);
    CMatrix own;
    // An offset of 0.25 differs from both the identity and the animation's offset, so each
    // possible source of the drawn matrix can be told apart.
    own.setPos(CVector(0.25f, 0, 0));
    material.enableUserTexMat(0, true);
    material.setUserTexMat(0, own);
    fixture.Bank.add("textured.shape", CCountedPtr<IShape>(mesh.get()));
    // Both kinds draw through the one shared display of this mesh.
    auto &animated = fixture.bind(new CPSConstraintMesh);
    animated.setShape("textured.shape");
    animated.setTexAnimType(CPSConstraintMesh::StageTexAnim);
    CStageTexAnim scroll;
    // One unit of u for each unit of system time.
    scroll.TranslationSpeed = {1, 0};
    animated.setGlobalTexAnim(0, scroll);
    auto &plain = fixture.bind(new CPSConstraintMesh);
    plain.setShape("textured.shape");
    fixture.add(1);
    // The animation's clock starts when the meshes are referenced.
    ASSERT_TRUE(animated.hasOpaqueFaces());
    ASSERT_TRUE(plain.hasOpaqueFaces());
    // Both kinds have resolved their meshes by now, so the animation has run from the start date
    // to 2, an offset of 2 * 1.
    fixture.System.setSystemDate(2);

    // The animated kind draws first on purpose: it puts its matrices into the materials of the
    // shared display, which the plain kind then has to find restored.
    fixture.draw(animated, PSPassOpaque);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    // The animation replaces the mesh's matrix and does not add to it: the result is 2, not 2.25.
    EXPECT_FLOAT_EQ(fixture.Driver.Draws[0].Material.getUserTexMat(0).getPos().x, 2);
    fixture.draw(plain, PSPassOpaque);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const CMaterial &drawn = fixture.Driver.Draws[0].Material;
    ASSERT_TRUE(drawn.isUserTexMatEnabled(0));
    EXPECT_EQ(drawn.getUserTexMat(0).getPos(), own.getPos());
    // The mesh enables a matrix on stage 0 alone, so none may be left enabled on stage 1.
    EXPECT_FALSE(drawn.isUserTexMatEnabled(1));
}

TEST(PSConstraintMesh, AnUnboundKindReportsAndAnswersNoFaces)
{
    const std::function<bool(CPSConstraintMesh &)> queries[] = {
        [](CPSConstraintMesh &meshes) { return meshes.hasOpaqueFaces(); },
        [](CPSConstraintMesh &meshes) { return meshes.hasTransparentFaces(); },
        [](CPSConstraintMesh &meshes) { return meshes.hasLightableFaces(); },
        [](CPSConstraintMesh &meshes)
        {
            std::vector<sint32> counts;
            return meshes.getShapeVertexCounts(counts);
        },
    };
    // Each query runs on a new kind, so each must raise the assertion itself and cannot lean on
    // what an earlier query resolved.
    for (const auto &query : queries)
    {
        CPSConstraintMesh meshes;
        // With a name set, answering needs the owner's scene to find the mesh, and there is no
        // owner.
        meshes.setShape("any.shape");
        KVTEST::CExpectedAssertion expected("_Owner->getScene()");
        EXPECT_FALSE(query(meshes));
    }
}

TEST(PSConstraintMesh, ShapeQueriesAnswerFromTheMeshesTheNamesGive)
{
    CMeshFixture fixture;
    fixture.Bank.add("tri.shape", CCountedPtr<IShape>(makeMesh(1).get()));
    auto &fresh = fixture.bind(new CPSConstraintMesh);
    EXPECT_EQ(fresh.getShapeCount(), 1u) << "the placeholder's name";
    EXPECT_EQ(fresh.getShape(), "dummy mesh shape");

    auto &named = fixture.bind(new CPSConstraintMesh);
    named.setShape("tri.shape");
    EXPECT_TRUE(named.allShapesValid());
    named.setShape("missing.shape");
    EXPECT_FALSE(named.allShapesValid());

    // Reading names the meshes again.
    KVTEST::registerRecordClasses();
    named.setShape("tri.shape");
    // This kind was bound first, so it is bound object 0, the one examined after reading.
    fresh.setShape("tri.shape");
    const std::vector<uint8> stored = KVTEST::storedBytes(fixture.System);
    KVMISC::CMemStream stream{std::span(stored)};
    std::unique_ptr<CParticleSystem> system;
    stream.serialPlainPtr(system);
    // The names can be resolved once the system read back has a scene, so this comes before any
    // question about its shapes.
    system->setScene(&fixture.Scene);
    auto *located = dynamic_cast<CPSLocated *>(system->getProcess(0));
    ASSERT_NE(located, nullptr);
    auto *read = dynamic_cast<CPSConstraintMesh *>(located->getBoundObject(0));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->allShapesValid());
    // One element is enough because the kind has a single name; the list is written into the
    // caller's array.
    std::string names[1];
    read->getShapeList(names);
    EXPECT_EQ(names[0], "tri.shape");
}

TEST(PSConstraintMesh, AnUnboundKindTurnsItsTextureAnimationOffQuietly)
{
    CPSConstraintMesh meshes;
    meshes.setShape("any.shape");
    // Switched on first, so that switching off has something to undo. Neither call is wrapped in
    // an expected assertion, because the type can be changed without an owner.
    meshes.setTexAnimType(CPSConstraintMesh::StageTexAnim);
    meshes.setTexAnimType(CPSConstraintMesh::NoTexAnim);
    EXPECT_EQ(meshes.getTexAnimType(), CPSConstraintMesh::NoTexAnim);
}

TEST(PSConstraintMesh, AKindBoundInAnotherSceneDrawsThatScenesMeshes)
{
    // Declared outside the inner scope, so it exists before the first fixture and survives it.
    CMeshFixture second;
    second.Bank.add("tri.shape", CCountedPtr<IShape>(makeMesh(2).get()));
    // Owns the kind while it belongs to no located.
    std::unique_ptr<CPSLocatedBindable> unbound;
    {
        CMeshFixture first;
        first.Bank.add("tri.shape", CCountedPtr<IShape>(makeMesh(1).get()));
        auto &meshes = first.bind(new CPSConstraintMesh);
        meshes.setShape("tri.shape");
        // Makes the kind take the first scene's mesh, so there is a stale reference to get rid of.
        ASSERT_TRUE(meshes.allShapesValid());
        // Ownership passes to the pointer outside, so the kind is not destroyed with the fixture.
        unbound = first.Located->unbind(0);
    }
    // The first scene and its bank are gone; the kind must neither draw nor give back their meshes.
    auto &meshes = second.bind(static_cast<CPSConstraintMesh *>(unbound.release()));
    second.add(1);
    EXPECT_TRUE(meshes.allShapesValid());
    // One particle times the 2 triangles of the second scene's mesh; the first scene's would give
    // 1.
    EXPECT_EQ(meshes.getNumWantedTris(), 2u);
}

TEST(PSConstraintMesh, GivesAMeshThatItNoLongerUsesBackToTheBanksCache)
{
    CMeshFixture fixture;
    // Overrides the 16 that the fixture sets: with room for none, a shape leaves the bank as soon
    // as its last user gives it back.
    fixture.Bank.setShapeCacheSize("default", 0);
    fixture.Bank.add("a.shape", CCountedPtr<IShape>(makeMesh(1).get()));
    fixture.Bank.add("b.shape", CCountedPtr<IShape>(makeMesh(2).get()));
    auto &meshes = fixture.bind(new CPSConstraintMesh);
    meshes.setShape("a.shape");
    // The query makes the kind take the mesh from the bank, so that there is a use to end.
    EXPECT_TRUE(meshes.allShapesValid());

    meshes.setShape("b.shape");
    // Resolving the new name comes before the bank is asked, so the old mesh has been given back
    // by then.
    EXPECT_TRUE(meshes.allShapesValid());
    EXPECT_TRUE(fixture.Bank.getShape("b.shape"));
    EXPECT_FALSE(fixture.Bank.getShape("a.shape")) << "the default cache keeps nothing that is not in use";
}

// The particles of one kind write their colours into the shared copies of a mesh that has colours of its own.
TEST(PSConstraintMesh, AKindWithoutColourSchemeDrawsTheMeshsOwnColoursAfterOneWithAScheme)
{
    CMeshFixture fixture;
    fixture.Bank.add("tinted.shape", CCountedPtr<IShape>(makeMesh(1, CVector::Null, CRGBA(200, 100, 50, 255)).get()));
    auto &schemed = fixture.bind(new CPSConstraintMesh);
    schemed.setShape("tinted.shape");
    // Black cannot be mistaken for the mesh's colour; its alpha comes out as 255 * 255 / 256 =
    // 254.
    schemed.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA(0, 0, 0, 255)));
    auto &plain = fixture.bind(new CPSConstraintMesh);
    plain.setShape("tinted.shape");
    fixture.add(2);

    // Leaves black in the shared copies, which the next kind draws from too.
    fixture.draw(schemed, PSPassOpaque);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    for (const CRGBA &color : fixture.Driver.Draws[0].Colors)
        EXPECT_EQ(color, CRGBA(0, 0, 0, 254));
    fixture.draw(plain, PSPassOpaque);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    ASSERT_EQ(fixture.Driver.Draws[0].Colors.size(), 6u);
    // An alpha of 255, not 254, shows that the colours are the mesh's own and not a product with
    // white.
    for (const CRGBA &color : fixture.Driver.Draws[0].Colors)
        EXPECT_EQ(color, CRGBA(200, 100, 50, 255));

    // The same kind, once its scheme is gone.
    schemed.setColor(CRGBA::White);
    fixture.draw(schemed, PSPassOpaque);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    for (const CRGBA &color : fixture.Driver.Draws[0].Colors)
        EXPECT_EQ(color, CRGBA(200, 100, 50, 255));
}

// The data may hold a shape under the placeholder's name: a mesh too big for the shared buffers, or no mesh at all.
TEST(PSConstraintMesh, FallsBackToACubeOfItsOwnWhereTheBankHoldsAnotherShapeUnderThePlaceholdersName)
{
    // Factories, so each round gets a new shape: a mesh of 600 vertices, above the limit, and a
    // shape that is no mesh.
    const std::function<CCountedPtr<IShape>()> shapes[] = {
        [] { return CCountedPtr<IShape>(makeMesh(200).get()); },
        [] { return CCountedPtr<IShape>(new KVTEST::CProbeShape); },
    };
    for (const auto &shape : shapes)
    {
        CMeshFixture fixture;
        fixture.Bank.add("dummy constraint mesh shape", shape());
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        // The failed name sends the kind to the placeholder, whose name in the bank is now taken
        // by an unusable shape.
        meshes.setShape("missing.shape");
        // Shared orientations take a different drawing path, which must cope with the kind's own
        // cube as well.
        meshes.hintRotateTheSame(32, 1, 2);
        fixture.add(100);
        EXPECT_FALSE(meshes.allShapesValid());
        EXPECT_EQ(meshes.getNumWantedTris(), 1200u);
        fixture.draw(meshes, PSPassOpaque);
        // 100 particles make a batch of 64 and one of 36.
        ASSERT_EQ(fixture.Driver.Draws.size(), 2u);
        EXPECT_EQ(KVTEST::verticesOf(fixture.Driver.Draws[0]).size(),
                  64 * CPSConstraintMesh::makePlaceholderCube()->getVertexBuffer().getNumVertices());
        // Naming the placeholder directly does not make it valid, as the shape the bank holds
        // under that name cannot be used.
        meshes.setShape("dummy constraint mesh shape");
        EXPECT_FALSE(meshes.allShapesValid());
    }
}

// A stored mesh may keep its colours blue first; the driver takes red first.
TEST(PSConstraintMesh, DrawsTheColoursOfAMeshStoredBlueFirstInTheDriversOrder)
{
    for (const bool schemed : {false, true})
    {
        CMeshFixture fixture;
        CCountedPtr<CMesh> mesh = makeMesh(1, CVector::Null, CRGBA(200, 100, 50, 255));
        // Changes the order in which the mesh's buffer stores its colours before the bank and the
        // kind see it.
        ASSERT_TRUE(mesh->getVertexBuffer().setVertexColorFormat(CVertexBuffer::BGRA));
        fixture.Bank.add("tinted.shape", CCountedPtr<IShape>(mesh.get()));
        auto &meshes = fixture.bind(new CPSConstraintMesh);
        meshes.setShape("tinted.shape");
        if (schemed)
            meshes.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA::White));
        fixture.add(2);
        fixture.draw(meshes, PSPassOpaque);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        ASSERT_EQ(fixture.Driver.Draws[0].Colors.size(), 6u);
        // White tints by 255 / 256, so 200, 100, 50 and 255 become 199, 99, 49 and 254. Without a
        // scheme nothing is multiplied and the channels are just put in the driver's order.
        const CRGBA expected = schemed ? CRGBA(199, 99, 49, 254) : CRGBA(200, 100, 50, 255);
        for (const CRGBA &color : fixture.Driver.Draws[0].Colors)
            EXPECT_EQ(color, expected) << schemed;
    }
}
