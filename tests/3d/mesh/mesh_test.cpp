/*
 * Checks how meshes are built, stored, read back, morphed and hit by rays, without rendering a
 * scene. Stored records are written out byte by byte by helpers whose fields can be changed one at
 * a time, and compared with what the code stores or handed to its reader. Since building renumbers
 * vertices, meshes are compared by the positions and materials of their faces. The remaining tests
 * give small inputs to the stripifier, the morpher and the ray test, with results that can be
 * worked out by hand.
 */
#include "support/3d/meshes.h"
#include "support/records.h"
#include "wyx/3d/animation/animated_morph.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/mesh/raw_skin_vertex.h"
#include "wyx/3d/mesh/shape_triangles.h"
#include "wyx/3d/mesh/stripifier.h"
#include "wyx/3d/scene/register_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

using namespace KV3D;
using namespace KVTEST;
using KVMISC::EStream;

namespace
{

using Indices = std::vector<uint32>;
using TFace = std::tuple<uint32, CVector, CVector, CVector>;
using CMeshSlot = CMeshMultiLod::CMeshSlot;

// Describes faces by material and corner positions, so the result can be compared with that of a
// built geometry whose vertices are numbered differently. The order of the faces does not matter,
// but the order of corners within a face does, and repeated faces count separately.
std::multiset<TFace> facesOf(const CMeshBuildData &build)
{
    std::multiset<TFace> faces;
    for (const auto &[corners, material] : build.Faces)
        faces.emplace(material, build.Vertices[corners[0].Vertex], build.Vertices[corners[1].Vertex],
                      build.Vertices[corners[2].Vertex]);
    return faces;
}

// Gives the same description for built geometry by resolving the indices of each pass through the
// vertex buffer. The index count of a pass has to be a multiple of 3.
std::multiset<TFace> facesOf(const CMeshGeom &geometry)
{
    const std::vector<CVector> at = readVectors(geometry.getVertexBuffer(), CVertexBuffer::Position);
    std::multiset<TFace> faces;
    geometry.forEachPass(
        [&](const CMesh::CRdrPass &pass)
        {
            const Indices index = pass.PBlock.getIndexes();
            for (size_t i = 0; i < index.size(); i += 3)
                faces.emplace(pass.MaterialIndex, at[index[i]], at[index[i + 1]], at[index[i + 2]]);
        });
    return faces;
}

CMeshBuildData describeTriangle()
{
    CMeshBuildData build;
    build.Vertices = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    // The corners start at vertex 0, so only the second and third need a number.
    build.Faces.resize(1);
    build.Faces[0].Corner[1].Vertex = 1;
    build.Faces[0].Corner[2].Vertex = 2;
    return build;
}

/// The geometry of `describeTriangle`, or with `Skinned` the same on one bone.
struct CGeometryRecord
{
    // The defaults describe a valid record of the current version. Tests override single fields,
    // so a refused record differs from an accepted one in a known place.
    uint32 Version = 4;
    bool Skinned = false;
    uint32 LastIndex = 2;
    uint32 NumMatrix = 0;
    uint32 Bone = 0;
    uint8 Place = 0;
    uint32 Material = 0;
    uint32 Blocks = 1;
    Bytes Morpher = CBytes().u8(0).u32(0);
    /// In place of the buffer of the triangle's vertices.
    Bytes VertexBuffer;

    Bytes bytes() const
    {
        // The vertex buffer goes through the real writer, so these records pin down the layout
        // around it and not its own bytes.
        CVertexBuffer buffer;
        buffer.setVertexFormat(CVertexBuffer::PositionFlag | (Skinned ? CVertexBuffer::PaletteSkinFlag : 0));
        buffer.setNumVertices(3);
        buffer.setPreferredMemory(Skinned ? CVertexBuffer::RAMPreferred : CVertexBuffer::StaticPreferred, false);
        writeVectors(buffer, CVertexBuffer::Position, describeTriangle().Vertices);
        if (Skinned)
            CVertexBufferReadWrite(buffer).setPaletteSkin(1, {{0, Place, 0, 0}});

        CBytes record = CBytes().u8(Version);
        // Version 4 puts the bone names first, and `Bone` is then an index into them. In older
        // skins it is the bone's number.
        if (Version >= 4)
            Skinned ? record.u32(1).str("hip") : record.u32(0);
        if (Version >= 3)
            record.u64(0);
        if (Version >= 1)
            record.append(Morpher);
        record.append(VertexBuffer.empty() ? storedBytes(buffer) : VertexBuffer);
        record.u32(Blocks);
        for (uint32 block = 0; block < Blocks; ++block)
        {
            // A block has room for 16 bone ids of 4 bytes: `Bone` is the first, and the 60 bytes
            // fill the other 15. `NumMatrix` tells how many of them are in use.
            record.u8(0).u32(Bone).fill(60).u32(NumMatrix);
            // One pass with a single triangle of the vertices 0, 1 and `LastIndex`.
            record.u32(1).u8(0).u32(Material).u8(2).u32(3, 3).u32(3, 0, 1, LastIndex).u32(0);
        }
        // Centre and half size of the bounding box: the triangle spans 2 in x and 4 in y, which
        // gives (1, 2, 0) for both.
        return record.u8(0).f32(1, 2, 0, 1, 2, 0).u8(Skinned);
    }
};

/// A base with one default material, at (1, 2, 3).
Bytes baseRecord(uint32 version, uint8 lightMapMaterial = 0)
{
    CBytes record = CBytes().u8(version);
    if (version >= 2)
        record.u32(0);
    record.append(storedBytes(CTrackDefaultVector({1, 2, 3}), CTrackDefaultVector(), CTrackDefaultVector(),
                              CTrackDefaultQuat(), CTrackDefaultVector({1, 1, 1})));
    record.u32(1).append(storedBytes(CMaterial())).u32(0);
    // From version 8 on a light map record carries a group number, here 7, and its stages a
    // version byte of their own. Before that there is only the light's name.
    if (version >= 8)
        record.u32(1).u8(0).u32(7).str("lamp").u32(1).u8(0, lightMapMaterial, 2);
    else
        record.u32(1).str("lamp").u32(1).u8(0, 2);
    // Each pair is the first version that has a field and the field's bytes. The list is in
    // storage order, so a new field belongs at its place in the record.
    for (const auto &[since, field] : {std::pair<uint32, Bytes>{3, {1}},
                                       {4, {1}},
                                       {5, {0}},
                                       {6, CBytes().f32(40)},
                                       {7, CBytes().u64(0)},
                                       {9, CBytes().u32(1)}})
    {
        if (version >= since)
            record.append(field);
    }
    return record;
}

Bytes meshRecord(const Bytes &base, const CGeometryRecord &geometry = {})
{
    return CBytes().u8(6).append(base).append(geometry.bytes());
}

Indices stripify(const Indices &indices)
{
    CIndexBuffer buffer;
    buffer.setIndexes(indices);
    // The same buffer is given as input and output, so the optimiser must not lose indices it has
    // yet to read.
    CStripifier::optimizeTriangles(buffer, buffer);
    return buffer.getIndexes();
}

} // namespace

TEST(MeshBuild, MergesOnlyEqualCornersOfOneVertex)
{
    CMeshBuildData box = describeBox();
    const struct
    {
        // Without further values the box keeps its 8 vertices. Normals differ between its sides
        // and split them into 6 * 4 = 24, while the palette flag alone splits nothing.
        uint32 Flags;
        uint32 VertexCount;
    } cases[] = {{0, 8}, {CVertexBuffer::NormalFlag, 24}, {CVertexBuffer::PaletteSkinFlag, 8}};
    for (const auto &[flags, vertexCount] : cases)
    {
        box.VertexFlags = flags;
        EXPECT_EQ(makeMesh(box)->getVertexBuffer().getNumVertices(), vertexCount) << flags;
    }

    CMeshBuildData twins = describeTriangle();
    // Vertex 3 repeats the position of vertex 0. The first face uses 3 and the second 0, so their
    // first corners are equal in value but come from different source vertices.
    twins.Vertices.push_back(twins.Vertices[0]);
    twins.Faces.push_back(twins.Faces[0]);
    twins.Faces[0].Corner[0].Vertex = 3;
    twins.VertexFlags = CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag;
    twins.NumCoords[0] = 3;
    CMeshGeom geometry;
    geometry.build(twins, 1);
    Indices linked;
    for (const CMesh::CCornerLink &link : twins.CornerLinks)
        linked.push_back(link.VertexIndex);
    // The first corners stay apart as 0 and 3, while the corners at the source vertices 1 and 2
    // are shared by both faces.
    EXPECT_EQ(linked, (Indices{0, 1, 2, 3, 1, 2}));
    // 12 bytes of position, three floats for the first coordinate set and two for the second.
    EXPECT_EQ(geometry.getVertexBuffer().getVertexSize(), 12u + 12 + 8);

    twins.Faces[1].MaterialId = 1;
    // The geometry is built for one material, so material 1 is out of range and must be refused.
    EXPECT_THROW(geometry.build(twins, 1), KVMISC::Exception);
}

TEST(MeshBuild, ACornerWhoseNormalIsNotANumberTakesNoOtherCornersPlace)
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

        CMeshGeom geometry;
        geometry.build(grid, 1);
        const std::vector<CVector> normals = readVectors(geometry.getVertexBuffer(), CVertexBuffer::Normal);
        size_t lost = 0;
        for (const CMesh::CCornerLink &link : grid.CornerLinks)
            if (grid.Faces[link.FaceIndex].Corner[link.CornerIndex].Vertex == 4)
                lost += std::isnan(normals[link.VertexIndex].x);
        // Of the corners at the middle vertex, just the changed one may read NaN. A count of 0 or
        // above 1 means it was merged with others.
        EXPECT_EQ(lost, 1u) << first;
    }
}

TEST(MeshBuild, DropsUnusedMaterialsAndCollectsOpaqueTriangles)
{
    CMeshBuildData box = describeBox({0, 0, 0}, {1, 2, 3});
    // Materials 0 and 2 are in use and 1 is not. The remap therefore keeps 0, marks 1 with -1 and
    // moves 2 down to 1.
    box.Faces[0].MaterialId = 2;
    std::vector<CMaterial> materials(3);
    materials[0].setBlend(true);
    const auto mesh = makeMesh(box, materials);

    std::vector<sint32> remap;
    mesh->optimizeMaterialUsage(remap);
    EXPECT_EQ(remap, (std::vector<sint32>{0, -1, 1}));
    EXPECT_EQ(mesh->getRenderPassMaterial(0, 1), 1u);

    CShapeTriangles triangles;
    // A shape without levels must be accepted and must leave nothing behind for the build that
    // follows.
    triangles.build(CMeshMultiLod());
    triangles.build(*mesh);
    // Material 0 is blended, so of the 12 faces only face 0 is collected. It lies in the plane x =
    // 0, which is why the box ends at 0 there and not at 1.
    EXPECT_EQ(triangles.Triangles.size(), 1u);
    EXPECT_EQ(triangles.Box.getMax(), CVector(0, 2, 3));
    // A shape of levels gives the triangles of its first, even when it has no other.
    CShapeTriangles levels;
    levels.build(*makeMultiLod({{describeBox(), 10}}));
    EXPECT_EQ(levels.Triangles.size(), 12u);
    // The name is put in lower case and gets ".shape" when it has no extension, while an existing
    // extension is kept.
    EXPECT_EQ(normalizeShapeName("Oak"), "oak.shape");
    EXPECT_EQ(normalizeShapeName("Fire.PS"), "fire.ps");
}

TEST(MeshFile, HasTheDocumentedLayout)
{
    CMeshBase::CMeshBaseBuildData base;
    // These values repeat the ones written out in `baseRecord`; a change in one place needs the
    // same change in the other.
    base.DefaultPos = {1, 2, 3};
    base.Materials.resize(1);
    base.LightMapInfos = {{7, "lamp", {{0, 2}}}};
    base.LocalAttenuation = true;
    base.CollisionMeshMode = CMeshBase::CollisionMeshNever;
    CMeshBuildData triangle = describeTriangle();
    CMesh mesh;
    mesh.build(base, triangle);
    mesh.setDistMax(40);

    EXPECT_EQ(storedBytes(mesh), meshRecord(baseRecord(9)));
    EXPECT_EQ(storedBytes(CMesh(mesh)), meshRecord(baseRecord(9)));
    // Cuts the record short at its different lengths, each of which must end in an exception and
    // not in a half-read mesh.
    expectEveryCutThrows<CMesh>(storedBytes(mesh));
}

TEST(MeshFile, ReadsEveryOlderVersion)
{
    for (uint32 version = 1; version <= 9; ++version)
    {
        SCOPED_TRACE(version);
        // The geometry has its own versions 0 to 4. The remainder runs through 1, 2, 3, 4, 0 and
        // on, so five of the nine rounds already cover them all.
        const auto mesh = readStored<CMesh>(meshRecord(baseRecord(version), {.Version = version % 5}));
        EXPECT_EQ(facesOf(mesh.getMeshGeom()), facesOf(describeTriangle()));
        EXPECT_TRUE(mesh.isLightable());
        EXPECT_EQ(mesh.useLocalAttenuation(), version >= 4);
        EXPECT_EQ(mesh.getDistMax(), version >= 6 ? 40 : -1);
        // Light maps stored before version 8 have no group and are read over without being kept.
        EXPECT_EQ(mesh.getLightMapInfos().size(), version >= 8 ? 1u : 0u);
        // Version 8 has no collision mode in its record and gives a visual collision mesh. Version
        // 9 stores the mode that `CollisionMeshNever` writes, and gives none.
        EXPECT_EQ(mesh.getVisualCollisionMesh() != nullptr, version == 8);
        // Whatever version was read, storing writes the current layout.
        EXPECT_EQ(storedBytes(mesh.getMeshGeom()), CGeometryRecord().bytes());
    }

    // Version 3 stores bone 17 by number without a name. Its usage can be listed, but the geometry
    // refuses to be stored again.
    const auto oldSkin = readStored<CMeshGeom>(CGeometryRecord{3, true, 2, 1, 17}.bytes());
    EXPECT_EQ(oldSkin.getSkinBoneUsage(), std::vector<sint32>{17});
    EXPECT_THROW(storedBytes(oldSkin), EStream);
}

TEST(MeshFile, OnlyAGeometryOfOneBlockIsBatched)
{
    EXPECT_TRUE(readStored<CMeshGeom>(CGeometryRecord().bytes()).supportsBlockRendering());
    EXPECT_FALSE(readStored<CMeshGeom>(CGeometryRecord{.Blocks = 2}.bytes()).supportsBlockRendering());
}

TEST(MeshFile, SkinsWithTheWeightsOfAnOldVertexBuffer)
{
    // Weights that sum to 1, as many as the old format word says.
    const auto weightsOf = [](uint32 count)
    {
        std::vector<float> weights(count, 0.5f / float(std::max(count - 1, 1u)));
        weights[0] = count == 1 ? 1 : 0.5f;
        return weights;
    };
    // Version 1 stores palette indices after the weights.
    const auto oldBody = [&](uint8 version, uint32 weightCount)
    {
        // In the old format word bit 0 is the position and bit n stands for n weights. Three
        // weights, for example, give 0x1 | 0x8.
        CBytes body = CBytes().u8(version).u32(0x1 | 0x1 << weightCount, 3);
        for (const CVector &position : describeTriangle().Vertices)
        {
            body.f32(position.x, position.y, position.z);
            for (const float weight : weightsOf(weightCount))
                body.f32(weight);
            if (version == 1)
                body.u8(0, 0, 0, 0);
        }
        return body.bytes();
    };

    for (const uint8 version : {0, 1})
    {
        for (uint32 weightCount = 1; weightCount <= 4; ++weightCount)
        {
            SCOPED_TRACE(testing::Message() << "version " << int(version) << ", weights " << weightCount);
            std::vector<float> expected = weightsOf(weightCount);
            // However few weights the file has, the skin reads four; the added ones must be 0 so
            // that the sum stays 1.
            expected.resize(4);
            const CGeometryRecord record{
                .Skinned = true, .NumMatrix = 1, .VertexBuffer = oldBody(version, weightCount)};
            const auto geometry = readStored<CMeshGeom>(record.bytes());
            // Stores the converted geometry and reads it again, so the four weights must also
            // survive in the current format.
            const auto again = readStored<CMeshGeom>(storedBytes(geometry));
            for (const CMeshGeom *read : {&geometry, &again})
            {
                const CVertexBufferRead vertices(read->getVertexBuffer());
                EXPECT_EQ(read->getVertexBuffer().getNumWeight(), 4u);
                // Looks at the last of the three vertices, where a wrong vertex size would have
                // shifted the values the furthest.
                EXPECT_EQ(std::vector<float>(vertices.getWeightPointer(2), vertices.getWeightPointer(2) + 4), expected);
            }
        }
    }

    // A header that lays out fewer weights leaves no room for the four that a skin reads.
    const Bytes shortHeader = CBytes().u8(2, 0).u32(0x1 | 0x4, 3).u8(0).fill(3 * 24);
    EXPECT_THROW(
        readStored<CMeshGeom>(CGeometryRecord{.Skinned = true, .NumMatrix = 1, .VertexBuffer = shortHeader}.bytes()),
        EStream);

    // Two weights in doubles fill the room of four floats, and are no floats.
    CBytes doubles = CBytes().u8(2, 1).u16(0x3001).u8(7, 7, 4, 4, 4, 4, 4, 4, 4, 4, 12, 12, CVertexBuffer::Double2, 12);
    doubles.u8(1, 1).u32(3).u8(0);
    for (const CVector &position : describeTriangle().Vertices)
        doubles.f32(position.x, position.y, position.z).f64(0.25, 0.75).u8(0, 0, 0, 0);
    EXPECT_THROW(readStored<CMeshGeom>(
                     CGeometryRecord{.Skinned = true, .NumMatrix = 1, .VertexBuffer = doubles.bytes()}.bytes()),
                 EStream);
}

TEST(MeshFile, RefusesIndicesOutOfRange)
{
    // Writes a morpher with one blend shape that has `deltaCount` position deltas of 12 bytes but
    // a single vertex index, so any count other than 1 contradicts it.
    const auto blendShape = [](uint32 vertex, uint32 deltaCount) -> Bytes
    {
        CBytes morpher = CBytes().u8(0).u32(1).u8(0).str("smile").u32(deltaCount).fill(12 * deltaCount);
        return morpher.u32(0, 0, 0).u32(1, vertex);
    };
    // The accepted counterpart: vertex 2 is the last of the three, and one delta belongs to one
    // index. It shows that the refusals below come from the changed field.
    EXPECT_NO_THROW(
        readStored<CMeshGeom>(CGeometryRecord{.Skinned = true, .NumMatrix = 1, .Morpher = blendShape(2, 1)}.bytes()));

    const Bytes base = baseRecord(9);
    // Each limit is passed by one: vertex 3 of 3, 17 matrices for 16 places, material 1 of 1, bone
    // 1 of one name, place 16 of 0 to 15. A skin without matrices, two deltas for one index and
    // the unsupported versions follow the same rule.
    const Bytes cases[] = {meshRecord(base, {.LastIndex = 3}),
                           meshRecord(base, {.NumMatrix = 17}),
                           meshRecord(base, {.Material = 1}),
                           meshRecord(base, {.Skinned = true, .NumMatrix = 0}),
                           meshRecord(base, {.Skinned = true, .NumMatrix = 1, .Bone = 1}),
                           meshRecord(base, {.Skinned = true, .NumMatrix = 1, .Place = 16}),
                           meshRecord(base, {.Morpher = blendShape(3, 1)}),
                           meshRecord(base, {.Morpher = blendShape(2, 2)}),
                           meshRecord(baseRecord(9, 1)),
                           meshRecord(baseRecord(0)),
                           {5}};
    for (const Bytes &bytes : cases)
        EXPECT_THROW(readStored<CMesh>(bytes), EStream) << &bytes - cases;
}

// Drawing, skinning and morphing take positions and normals as three floats, colours as four bytes and texture
// coordinates as floats, whatever other types a vertex buffer may store.
TEST(MeshFile, RefusesVerticesOfTypesThatItsCodeDoesNotRead)
{
    using enum CVertexBuffer::TValue;
    using enum CVertexBuffer::TType;
    const struct
    {
        CVertexBuffer::TValue Value;
        CVertexBuffer::TType Type;
    } cases[] = {{Position, Float2},     {Position, Double3},      {Position, Short3},  {Normal, Short3},
                 {PrimaryColor, Float4}, {SecondaryColor, Short4}, {TexCoord0, Short2}, {TexCoord1, Double2}};
    for (const auto &[value, type] : cases)
    {
        CVertexBuffer buffer;
        buffer.setVertexFormat(CVertexBuffer::PositionFlag);
        // The buffer starts with a position, so the cases for normals, colours and coordinates are
        // about their own type and not about a missing position.
        buffer.addValueEx(value, type);
        buffer.initEx();
        buffer.setNumVertices(3);
        EXPECT_THROW(readStored<CMeshGeom>(CGeometryRecord{.VertexBuffer = storedBytes(buffer)}.bytes()), EStream)
            << int(value) << " " << int(type);
    }
}

TEST(MeshFile, KeepsEveryFaceAndItsBytes)
{
    // The tree stores its wind program as an object of a registered class, so the classes have to
    // be known before the mesh is read back.
    register3dSerialClasses();
    CMeshBuildData tree = describeBox();
    tree.Faces[3].MaterialId = 1;
    tree.MeshVertexProgram = new CMeshVPWindTree;
    tree.BlendShapes = {{"gust", {CVector::I}, {}, {}, {}, {}, {5}}};
    // 22000 faces with three vertices each make 66000 vertices. That is more than 16 bits can
    // number, so the indices have to be kept in 32.
    CMeshBuildData over16Bits;
    over16Bits.Faces.resize(22000);
    for (sint32 vertex = 0; vertex < 66000; ++vertex)
    {
        over16Bits.Vertices.emplace_back(float(vertex), 0, 0);
        over16Bits.Faces[vertex / 3].Corner[vertex % 3].Vertex = vertex;
    }

    // The limb covers skinning over several matrix blocks; the tree adds a vertex program, a blend
    // shape and two passes.
    for (const CMeshBuildData &build : {tree, describeLimb(40, 1, 3), over16Bits})
    {
        const auto mesh = makeMesh(build, {makeMaterial("bark.tga"), makeMaterial()});
        mesh->setAnimatedMaterial(1, "leaves");
        mesh->setupLodCharacterTexture({});
        const Bytes bytes = storedBytes(*mesh);
        const auto loaded = readStored<CMesh>(bytes);
        EXPECT_TRUE(facesOf(loaded.getMeshGeom()) == facesOf(build));
        // Storing what was loaded must give the same bytes, so nothing is lost or reordered on the
        // way.
        EXPECT_TRUE(storedBytes(loaded) == bytes);
    }
}

TEST(MultiLod, SortsItsSlotsAndDrawsACurveThroughThem)
{
    register3dSerialClasses();
    // The levels are given in the wrong order and with 0x40, a bit that the stored flags do not
    // keep.
    const auto mesh = makeMultiLod({{describeGrid(2, 1), 50, CMeshSlot::CoarseMesh | 0x40}, {describeBox(), 10}});
    const Bytes bytes = storedBytes(*mesh);
    // The last slot is the line n = -0.05 * d + 4.5: from the grid's 4 triangles at distance 10,
    // where the box ends, down to half of them, 2, at its own end of 50.
    const Bytes lastSlot = CBytes().f32(-0.05f, 4.5f, 50, 2, 0).u8(4);
    EXPECT_TRUE(std::equal(lastSlot.rbegin(), lastSlot.rend(), bytes.rbegin()));

    CMeshMultiLod loaded;
    loadFromBytes(loaded, bytes);
    EXPECT_EQ(storedBytes(loaded), bytes);
    EXPECT_EQ(loaded.getDistMax(), 50);
    EXPECT_EQ(loaded.getSlots()[1].CoarseNumTris, 4u);
    // The first level falls from 12 at distance 0 to 4 at 10, so 5 gives 8. Beyond the end the
    // last line goes on: 4.5 - 0.05 * 70 = 1.
    EXPECT_FLOAT_EQ(loaded.getNumTriangles(5), 8);
    EXPECT_FLOAT_EQ(loaded.getNumTriangles(70), 1);
    // Stretching the end from 50 to 100 halves distances: 60 counts as 30, and 4.5 - 1.5 = 3.
    EXPECT_FLOAT_EQ(loaded.getNumTrianglesAt(60, 100), 3);

    // One slot flagged as coarse but with a null geometry; a coarse level needs triangles to put
    // into the batch, so reading must refuse it.
    const Bytes coarseWithoutGeometry =
        CBytes().u8(0).append(baseRecord(9)).u8(0).u32(1).u8(0).u64(0).f32(0, 0, 0, 0, 0).u8(4);
    KVMISC::CMemStream stream{std::span(coarseWithoutGeometry)};
    EXPECT_THROW(stream.serial(loaded), EStream);
}

/// A shape whose faces draw with its second material, which it can lose.
template <class TShape>
class CLosingSecondMaterial : public TShape
{
public:
    /// Reads the shape back, then drops its second material and expects the reading to refuse it.
    void expectRefusedOnceTheSecondMaterialIsLost()
    {
        // The unchanged shape has to load first, so that the refusal afterwards can only come from
        // the lost material.
        TShape loaded;
        EXPECT_NO_THROW(loadFromBytes(loaded, storedBytes(*this)));
        std::vector<sint32> remap;
        // Drops material 1 from the shape's list while the faces go on naming it. `this->` is
        // needed because the base depends on the template parameter.
        this->applyMaterialUsageOptim({true, false}, remap);
        EXPECT_THROW(loadFromBytes(loaded, storedBytes(*this)), KVMISC::EInvalidDataStream);
    }
};

TEST(MultiLod, RefusesASlotThatDrawsWithAMaterialTheShapeLacks)
{
    register3dSerialClasses();
    CMeshBuildData box = describeBox();
    // Material 0 stays without faces, so after the loss each pass names an index just past the
    // single material left.
    for (auto &face : box.Faces)
        face.MaterialId = 1;
    CMeshMultiLod::CMeshMultiLodBuildData build;
    build.BaseMesh.Materials.resize(2);
    auto geometry = std::make_unique<CMeshGeom>();
    geometry->build(box, 2);
    build.LodMeshes.push_back({std::move(geometry), 10});
    CLosingSecondMaterial<CMeshMultiLod> mesh;
    mesh.build(build);
    mesh.expectRefusedOnceTheSecondMaterialIsLost();
}

TEST(MeshFile, RefusesFacesThatDrawWithAMaterialTheMeshLacks)
{
    register3dSerialClasses();
    CMeshBase::CMeshBaseBuildData base;
    base.Materials.resize(2);
    CMeshBuildData box = describeBox();
    // The same situation as for the levels, here with a mesh of a single geometry.
    for (auto &face : box.Faces)
        face.MaterialId = 1;
    CLosingSecondMaterial<CMesh> mesh;
    mesh.build(base, box);
    mesh.expectRefusedOnceTheSecondMaterialIsLost();
}

TEST(Stripifier, FollowsTheCacheAndKeepsEveryTriangle)
{
    // After the first two triangles the vertices 0, 1, 4 and 3 are cached. The triangle 1, 5, 4
    // needs one new vertex and 1, 2, 5 needs two, so they change places.
    EXPECT_EQ(stripify({0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}), (Indices{0, 1, 4, 0, 4, 3, 1, 5, 4, 1, 2, 5}));
    // The triangle 2, 1, 0 needs no new vertex and moves up, 2, 1, 3 needs one, and 7, 8, 9 comes
    // last. The lone index 5 makes no triangle and is dropped.
    EXPECT_EQ(stripify({0, 1, 2, 7, 8, 9, 2, 1, 3, 2, 1, 0, 5}), (Indices{0, 1, 2, 2, 1, 0, 2, 1, 3, 7, 8, 9}));
    EXPECT_EQ(stripify({3, 3}), Indices());
}

TEST(Morpher, AppliesOneInstanceAtATime)
{
    CMeshBuildData build = describeTriangle();
    build.VertexFlags = CVertexBuffer::PrimaryColorFlag;
    // A copy, because the mesh itself is gone at the end of this statement.
    CVertexBuffer buffer = makeMesh(build)->getVertexBuffer();
    CVertexBuffer original;
    CMeshMorpher morpher;
    morpher.BlendShapes = {{"lift", {{0, 0, 4}}, {}, {}, {}, {{-1, 1, -4, 0}}, {1}},
                           {"push", {{8, 0, 0}}, {}, {}, {}, {}, {1}}};
    // `original` receives the unmorphed vertices. Each update starts from them and writes into
    // `buffer`, so results do not pile up.
    morpher.setupBuffers(&original, &buffer, false);

    CMorphDesc desc;
    std::vector<CAnimatedMorph> factors(2, CAnimatedMorph(&desc));
    factors[0].setFactor(50);
    factors[1].setFactor(-25);
    morpher.update(factors);
    // Vertex 1 starts at (2, 0, 0): half of "lift" adds 2 in z, and "push" at -25 percent takes 8
    // * 0.25 = 2 off x.
    EXPECT_EQ(*CVertexBufferRead(buffer).getVertexCoordPointer(1), CVector(0, 0, 2));
    // Colour deltas count in units of the full 255. Red loses half and is cut to 127, green would
    // rise above 255 and blue fall below 0, so both are clamped.
    EXPECT_EQ(*CVertexBufferRead(buffer).getColorPointer(1), CRGBA(127, 255, 0));

    // A blend shape without a factor counts as 0, so x is back at 2. That z is still 2 and not 4
    // shows the update did not add to the previous one.
    morpher.update(std::span(factors).first(1));
    EXPECT_EQ(*CVertexBufferRead(buffer).getVertexCoordPointer(1), CVector(2, 0, 2));

    build.VertexFlags = CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
    CRawSkinVertex raw;
    // The raw vertices are reached by vertex number and may be null. Here only vertex 1, the one
    // both shapes move, has one.
    morpher.updateRawSkin(&makeMesh(build)->getVertexBuffer(), std::array<CRawSkinVertex *, 3>{nullptr, &raw}, factors);
    EXPECT_EQ(raw.Pos, CVector(0, 0, 2));
}

TEST(Morpher, StoresTheTangentDeltasOfABlendShapeAfterItsColours)
{
    const Bytes first = CBytes().u8(0).str("smile").u32(1).f32(1, 2, 3).u32(0, 0, 0).u32(1, 7).bytes();
    // Version 1 adds the tangent deltas between the three empty lists and the vertex indices; a
    // version 0 record leaves them empty when read.
    const Bytes current =
        CBytes().u8(1).str("smile").u32(1).f32(1, 2, 3).u32(0, 0, 0).u32(1).f32(4, 5, 6).u32(1, 7).bytes();
    for (const auto &[bytes, tangents] :
         {std::pair{first, std::vector<CVector>{}}, {current, std::vector{CVector(4, 5, 6)}}})
    {
        const auto target = readStored<CMorphTarget>(bytes);
        EXPECT_EQ(target.PositionDeltas, std::vector{CVector(1, 2, 3)});
        EXPECT_EQ(target.TangentDeltas, tangents);
        EXPECT_EQ(target.VertexIndices, std::vector<uint32>{7});
    }
    EXPECT_EQ(storedBytes(readStored<CMorphTarget>(current)), current);
}

TEST(RayTest, ARayAlongAnEdgeOrThroughACornerHitsInEitherWinding)
{
    // The ray runs along +z through the origin; each triangle touches it with one of its edges or corners.
    const struct
    {
        // The first three cases are one triangle with its corners rotated, so that each of the
        // three edge tests in turn is the one that gives zero.
        std::vector<CVector> Corners;
        const char *Touch;
    } cases[] = {{{{0, -1, 5}, {0, 1, 5}, {2, 0, 5}}, "edge 0"},
                 {{{2, 0, 5}, {0, -1, 5}, {0, 1, 5}}, "edge 1"},
                 {{{0, 1, 5}, {2, 0, 5}, {0, -1, 5}}, "edge 2"},
                 {{{0, 0, 5}, {2, -1, 5}, {2, 1, 5}}, "corner"}};
    for (const auto &[corners, touch] : cases)
        for (const std::vector<uint32> &winding : {std::vector<uint32>{0, 1, 2}, std::vector<uint32>{0, 2, 1}})
        {
            SCOPED_TRACE(testing::Message() << touch << ", winding " << winding[1] << winding[2]);
            float dist2D = -1;
            float distZ = -1;
            ASSERT_TRUE(CSystemGeometry::intersectInRaySpace(corners, winding, dist2D, distZ, true));
            EXPECT_EQ(dist2D, 0);
            EXPECT_FLOAT_EQ(distZ, 5);
        }
}

TEST(RayTest, ARayThroughTheEdgeOfTwoTrianglesHitsOneOfThem)
{
    // The edge from p to -2p crosses the ray; the triangles on either side of it wind the same way.
    uint32 misses = 0;
    // Steps through about 90,000 directions and lengths of the edge, whose rounding errors differ.
    // An edge test that rounds differently for the two triangles would let a ray slip between
    // them.
    for (float x = -3; x < 3; x += 0.0137f)
        for (float y = -3; y < 3; y += 0.0291f)
        {
            // The other two corners lie at p plus and minus 3 * (-y, x), one on each side of the
            // edge. The ray crosses the edge a third of the way from p to -2p.
            const std::vector<CVector> corners{
                {x, y, 5}, {-2 * x, -2 * y, 5}, {x - 3 * y, y + 3 * x, 5}, {x + 3 * y, y - 3 * x, 5}};
            float dist2D = -1;
            float distZ = -1;
            ASSERT_TRUE(CSystemGeometry::intersectInRaySpace(corners, std::vector<uint32>{0, 1, 2, 1, 0, 3}, dist2D,
                                                             distZ, true));
            // A hit gives 0 and a miss the gap, so rays that pass between the triangles show up
            // here although the call itself returns true.
            misses += dist2D != 0;
        }
    EXPECT_EQ(misses, 0u);
}

TEST(RayTest, GivesTheNearestHitOrTheGap)
{
    constexpr float far = std::numeric_limits<float>::max();
    CSystemGeometry box;
    ASSERT_TRUE(makeMesh(describeBox())->getMeshGeom().retrieveGeometry(box));
    CMatrix world;
    // The box reaches from -1 to 1 in each axis, so in the world it spans 5 to 7 in z.
    world.setPos({0, 0, 6});

    const struct
    {
        CVector Origin, Direction;
        bool Compute2D;
        float Dist2D, DistZ;
    } cases[] = {{{0.5f, 0.25f, 0}, {0, 0, 3}, false, 0, 5}, {{1, 1, 0}, {}, false, 0, 5},
                 {{-4, 0.5f, 6}, {1, 0, 0}, false, 0, 3},    {{0, 0.5f, 9}, {0, 0, 1}, false, 0, 0},
                 {{3, 0.5f, 0}, {0, 0, 1}, false, far, 0},   {{3, 0.5f, 0}, {0, 0, 1}, true, 2, 0},
                 {{4, 5, 0}, {0, 0, 1}, true, 5, 0}};
    for (const auto &test : cases)
    {
        float dist2D = -1;
        float distZ = -1;
        ASSERT_TRUE(box.fastIntersect(world, test.Origin, test.Direction, dist2D, distZ, test.Compute2D));
        EXPECT_FLOAT_EQ(dist2D, test.Dist2D) << &test - cases;
        EXPECT_FLOAT_EQ(distZ, test.DistZ) << &test - cases;
        // A geometry without triangles has no nearest point, so the call reports failure instead
        // of a distance.
        EXPECT_FALSE(CSystemGeometry().fastIntersect(world, test.Origin, test.Direction, dist2D, distZ, true));
    }
}
