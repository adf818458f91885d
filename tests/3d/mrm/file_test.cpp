/*
 * Checks the stored form of progressive meshes against records written byte by byte, and the steps
 * that prepare a mesh for storing and use. A record with one field changed is read back: a good
 * one must give the same bytes when written again, a damaged one must throw. Other tests write
 * built shapes, load a geometry LOD by LOD from a stream, and check the rounding of packed
 * vertices. The last ones look at the copy kept for ray tests and at the bones and materials that
 * survive a build.
 */
#include "support/3d/progressive_meshes.h"
#include "support/records.h"
#include "wyx/3d/scene/register_3d.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVTEST;
using KVMISC::CMemStream;
using KVMISC::EStream;

namespace
{

/// A skinned triangle in one LOD. Tests change one field.
struct CTriangleRecord
{
    // plain() leaves out the parts that came with later versions, so 0 to 4 give older records.
    // The packed record ignores it.
    uint32 Version = 5;
    // Written as a number alone. The vertex data holds three vertices whatever it says, so another
    // count contradicts it.
    uint32 VertexCount = 3;
    uint32 EndWedge = 3;
    uint32 LastIndex = 2;
    // 0 stands for a LOD without geomorphs. Another value writes a single one with this as its
    // second end.
    uint32 GeomorphEnd = 0;
    uint32 LastInfluenced = 2;
    // The record names one bone, "arm", so 0 is the one valid value for this and the two bones
    // below.
    uint32 LodBone = 0;
    uint32 VertexBone = 0;
    uint32 ShadowBone = 0;
    uint32 ShadowIndex = 0;
    // Used by plain() from version 4 on. Older records get a LOD of version 0.
    uint32 LodVersion = 2;
    uint32 MinFaceCount = 1;

    // The helpers return the bytes they were given, so calls can be nested: the innermost part is
    // written first. The finest LOD claims 7 triangles, which is the bound for MinFaceCount.
    CBytes &addBoxAndCurve(CBytes &bytes) const
    {
        return bytes.u8(0).f32(0.5, 0.5, 0, 0.5, 0.5, 0).u32(7, MinFaceCount).f32(5, 30, 200, 0.25, 4);
    }

    // One vertex and one triangle that uses it three times, so ShadowIndex can be nothing but 0 in
    // a good record.
    CBytes &addShadow(CBytes &bytes) const
    {
        return bytes.u32(1).u8(0).f32(1, 2, 3).u32(ShadowBone).u32(3, 0, 0, ShadowIndex);
    }

    CBytes &addLodLists(CBytes &bytes) const
    {
        // Each list starts with its length. The three zeros at the end are lists without entries.
        GeomorphEnd ? bytes.u32(1, 1, GeomorphEnd) : bytes.u32(0);
        return bytes.u32(1, LodBone).u32(3, 0, 1, LastInfluenced).u32(0, 0, 0);
    }

    void addWeights(CBytes &bytes) const
    {
        // A vertex has four pairs of a bone and a weight, 8 bytes each. The first is written out,
        // and the 24 filled bytes are the other three.
        for (int vertex = 0; vertex < 3; ++vertex)
            bytes.u32(VertexBone).f32(1).fill(24);
    }

    Bytes plain() const
    {
        CVertexBuffer vertices;
        vertices.setVertexFormat(CVertexBuffer::PositionFlag);
        vertices.setNumVertices(3);
        // One vertex gets a position that differs from the others, so a test can tell that it came
        // back in its place.
        CVertexBufferReadWrite(vertices).setVertexCoord(1, CVector::I);
        CMemStream header;
        vertices.serialHeader(header);
        CMemStream subset;
        vertices.serialSubset(subset, 0, 3);
        CIndexBuffer triangle;
        triangle.setIndexes(std::vector<uint32>{0, 1, LastIndex});

        CBytes bytes;
        bytes.u8(Version);
        // Each part is written from the version that brought it in, and the order of these blocks
        // is the order of the file.
        if (Version >= 3)
            bytes.u32(1).str("arm");
        if (Version >= 2)
            bytes.u64(0);
        if (Version >= 1)
            bytes.u8(0).u32(0);
        addBoxAndCurve(bytes.u8(1)).u32(1).u8(0).u32(0, EndWedge);
        bytes.u32(VertexCount).append({header.bytes().begin(), header.bytes().end()});
        if (Version >= 4)
            addWeights(bytes.u32(3));
        if (Version >= 5)
            addShadow(bytes);

        // Before version 4 the weights belong to the LOD and follow its vertices. Since then they
        // stand with the geometry, ahead of the LODs, and the LOD lists runs of skinned vertices:
        // here one, read back as {0, 3}.
        const bool old = Version < 4;
        bytes.u32(4).u8(old ? 0 : LodVersion).u32(3).u32(1).u8(0).u32(0).append(storedBytes(triangle));
        addLodLists(bytes);
        if (!old)
            bytes.u32(1, 0, 3);
        bytes.u8(old ? 0 : 1).append({subset.bytes().begin(), subset.bytes().end()});
        if (old)
            addWeights(bytes);
        return bytes;
    }

    Bytes packed() const
    {
        CBytes bytes;
        addBoxAndCurve(bytes.u8(0).u32(1).str("arm")).u8(0).u32(3);
        // Position, normal and texture coordinate in 16 bits, then four pairs of bone and weight.
        // The weights 204 and 51 add up to 255. Bone 9 does not exist, but its weight is 0, so the
        // record is still good.
        for (int vertex = 0; vertex < 3; ++vertex)
            bytes.u8(0).u16(vertex, 2, -3, 0, 0, 32767, 4096, -8192).u8(VertexBone, 204, 0, 51, 9, 0, 0, 0);
        // The 0.5 is the scale of the packed positions and comes after the vertices it applies to.
        addShadow(bytes.f32(0.5)).u32(1).u8(0).u32(3).u32(1).u8(0).u32(0, 3).u16(0, 1, LastIndex);
        return addLodLists(bytes);
    }
};

TEST(MRMFile, ThePlainRecordIsReadAndWrittenFieldByField)
{
    const Bytes bytes = CTriangleRecord().plain();
    const auto geometry = readStored<CMeshMRMGeom>(bytes);
    EXPECT_EQ(geometry.getLevelDetail().MaxFaceCount, 7u);
    EXPECT_EQ(geometry.getLevelDetail().DistanceExponent, 4);
    EXPECT_EQ(geometry.getBindPosition(1), CVector::I);
    EXPECT_EQ(geometry.getShadowSkin().Vertices.at(0).Vertex, CVector(1, 2, 3));
    EXPECT_EQ(storedBytes(geometry), bytes);
    // The record cut short at any place has to throw, not give a geometry with a part missing.
    expectEveryCutThrows<CMeshMRMGeom>(bytes);
}

TEST(MRMFile, ThePackedRecordIsReadAndWrittenFieldByField)
{
    const Bytes bytes = CTriangleRecord().packed();
    const auto geometry = readStored<CMeshMRMSkinnedGeom>(bytes);
    const CRawSkinVertex vertex = geometry.getPackedVertexBuffer().unpackVertex(1);
    // (1, 2, -3) times the scale 0.5. The normal is 32767 / 32767 = 1, the texture coordinate 4096
    // / 8192 = 0.5 and -8192 / 8192 = -1, and the second weight 51 / 255 = 0.2.
    EXPECT_EQ(vertex.Pos, CVector(0.5f, 1, -1.5f));
    EXPECT_FLOAT_EQ(vertex.Normal.z, 1);
    EXPECT_EQ(vertex.UV, CUV(0.5f, -1));
    EXPECT_FLOAT_EQ(geometry.getSkinWeight(1).Weights[1], 0.2f);
    EXPECT_EQ(storedBytes(geometry), bytes);
    expectEveryCutThrows<CMeshMRMSkinnedGeom>(bytes);
}

TEST(MRMFile, OlderRecordsGetTheirWeightsFromTheLodsAndTheirBonesFromTheWeights)
{
    for (uint32 version = 0; version < 5; ++version)
    {
        // Records before version 3 have no list of names, so there is no bound for the bone, and 6
        // is accepted. From version 3 on 0 is the one bone named.
        const uint32 bone = version < 3 ? 6 : 0;
        const auto geometry =
            readStored<CMeshMRMGeom>(CTriangleRecord{.Version = version, .LodBone = bone, .VertexBone = bone}.plain());
        EXPECT_EQ(geometry.getSkinWeight(2), (CMesh::CSkinWeight{{bone}, {1}}));
        EXPECT_EQ(geometry.getLods()[0].SkinVertexRuns, (std::vector<CMRMVertexRun>{{0, 3}}));
        if (version >= 3)
            continue;
        EXPECT_EQ(geometry.getSkinBoneUsage(), std::vector<sint32>{6});
        EXPECT_THROW(storedBytes(geometry), EStream) << "its bones have no names";
    }

    const auto unsorted = readStored<CMeshMRMGeom>(CTriangleRecord{.LodVersion = 1}.plain());
    EXPECT_EQ(unsorted.getLods()[0].SkinVertexRuns, (std::vector<CMRMVertexRun>{{0, 3}})) << "a LOD of version 1";
}

TEST(MRMFile, EveryIndexIsChecked)
{
    // Each value is the first one past its range: three vertices, one bone, one shadow vertex. The
    // message gives the place in this array.
    const CTriangleRecord damaged[] = {{.LastIndex = 3},  {.GeomorphEnd = 3}, {.LastInfluenced = 3}, {.LodBone = 1},
                                       {.VertexBone = 1}, {.ShadowBone = 1},  {.ShadowIndex = 1}};
    for (const CTriangleRecord &record : damaged)
    {
        EXPECT_THROW(readStored<CMeshMRMGeom>(record.plain()), EStream) << &record - damaged;
        EXPECT_THROW(readStored<CMeshMRMSkinnedGeom>(record.packed()), EStream) << &record - damaged;
    }
    // These fields exist in the plain record alone. The last one puts the bad bone into weights
    // that are read from the LOD.
    for (const CTriangleRecord record :
         {CTriangleRecord{.VertexCount = 4}, {.EndWedge = 4}, {.Version = 3, .VertexBone = 1}})
        EXPECT_THROW(readStored<CMeshMRMGeom>(record.plain()), EStream);
}

TEST(MRMFile, TheCoarsestLodCannotHaveMoreTrianglesThanTheFinest)
{
    // Else the mesh asks its balancing group for fewer than no triangles near the camera.
    const CTriangleRecord damaged{.MinFaceCount = 8};
    EXPECT_THROW(readStored<CMeshMRMGeom>(damaged.plain()), EStream);
    EXPECT_THROW(readStored<CMeshMRMSkinnedGeom>(damaged.packed()), EStream);
    // Equal counts are allowed: this is how a mesh with one LOD looks.
    const auto single = readStored<CMeshMRMGeom>(CTriangleRecord{.MinFaceCount = 7}.plain());
    EXPECT_EQ(single.getNumTrianglesAt(0), 7);
}

TEST(MRMFile, ARenderPassNamesOneOfTheShapesMaterials)
{
    // The geometry of a limb drawn with its second material, after the materials of a limb that has only one.
    CMeshBuildData limb = describeLimb(1);
    const auto single = makeProgressiveMesh(limb, {.NumLods = 1});
    limb.Faces[0].MaterialId = 1;
    const auto both = makeProgressiveMesh(limb, {.NumLods = 1}, std::vector(2, makeMaterial()));
    const auto withGeometryOf = [](const CMeshMRM &materials, const CMeshMRM &geometry)
    {
        // The geometry is the last part of a stored shape, so it can be cut off by its length and
        // replaced by that of another shape.
        const Bytes whole = storedBytes(materials);
        Bytes bytes(whole.begin(), whole.end() - std::ssize(storedBytes(materials.getMeshGeom())));
        const Bytes drawn = storedBytes(geometry.getMeshGeom());
        bytes.insert(bytes.end(), drawn.begin(), drawn.end());
        return bytes;
    };
    // Shows that a spliced record can be read, so the throw below comes from the missing second
    // material.
    EXPECT_NO_THROW(readStored<CMeshMRM>(withGeometryOf(*both, *both)));
    EXPECT_THROW(readStored<CMeshMRM>(withGeometryOf(*single, *both)), EStream);
}

TEST(MRMFile, VerticesOfNoSizeCannotClaimMemoryForTheirWeights)
{
    constexpr uint32 count = 0xFFFFFFFF;
    CBytes bytes;
    // A vertex format without any value has vertices of 0 bytes, so the vertex data sets no limit
    // to the count. The weights would take 32 bytes each, about 137 GB, and the reader must notice
    // that the stream has ended before it reserves them.
    CTriangleRecord().addBoxAndCurve(bytes.u8(0, 1)).u32(0, count);
    bytes.u8(1).u16(0).fill(CVertexBuffer::NumValue).u32(count);
    EXPECT_THROW(readStored<CMeshMRMGeom>(bytes), EStream);
}

// Compares two writes, not the fields, so a loss in reading shows as a difference in the second.
template <class TMesh>
void expectSameBytesAgain(const CMeshBuildData &build)
{
    const Bytes bytes = storedBytes(*makeProgressiveMesh<TMesh>(build));
    TMesh loaded;
    loadFromBytes(loaded, bytes);
    EXPECT_EQ(storedBytes(loaded), bytes);
}

TEST(MRMFile, BuiltShapesComeBackAsTheyWereWritten)
{
    register3dSerialClasses();
    // The single cell cannot be reduced, so its finer LODs add no vertex.
    for (const CMeshBuildData &build : {describeLimb(), describeBox(), describeGrid(1, 1), describeGrid(0, 0)})
        expectSameBytesAgain<CMeshMRM>(build);
    expectSameBytesAgain<CMeshMRMSkinned>(describeLimb());
}

TEST(MRMFile, ReadingLodByLodEndsLikeAWholeRead)
{
    const Bytes record = storedBytes(makeProgressiveMesh(describeLimb())->getMeshGeom());
    // The 13 bytes in front shift the whole record: positions of LODs must count from the start of
    // the geometry, not of the stream.
    const Bytes file = CBytes().fill(13).append(record);
    CMemStream stream{std::span(file)};
    stream.seek(13, IStream::Begin);

    CMeshMRMGeom geometry;
    geometry.loadFirstLod(stream);
    geometry.loadNextLod(stream);
    float alphaLod = 0;
    // Level 0.5 asks for LOD 2, half blended, but LODs 0 and 1 are all that is loaded. The finest
    // loaded one is taken instead, fully blended in, and a geometry with LODs missing cannot be
    // written.
    EXPECT_EQ(geometry.selectLod(0.5f, alphaLod), 1u);
    EXPECT_EQ(alphaLod, 1);
    EXPECT_THROW(storedBytes(geometry), EStream);

    // Two LODs are loaded, so the second step finds the first LOD alone and must keep it. Loading
    // likewise goes one step past the last LOD without harm.
    for (int step = 0; step < 2; ++step)
        geometry.unloadNextLod();
    EXPECT_EQ(geometry.getLoadedLodCount(), 1u);
    for (int step = 0; step < 4; ++step)
        geometry.loadNextLod(stream);
    EXPECT_EQ(geometry.selectLod(0.5f, alphaLod), 2u);
    EXPECT_EQ(alphaLod, 0.5f);
    EXPECT_EQ(storedBytes(geometry), record);
}

TEST(PackedVertices, RoundClampAndGiveTheRemainderToTheFirstWeight)
{
    CVertexBuffer source;
    source.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
    source.setNumVertices(3);
    {
        CVertexBufferReadWrite vertices(source);
        vertices.setVertexCoord(1, -16, 4, 0);
        vertices.setNormalCoord(1, -CVector::I);
        vertices.setTexCoord(1, 0, 4, -5);
    }
    std::vector<CMesh::CSkinWeight> weights{{}, {{3, 7}, {0.5f, 0.5f}}, {}};
    CPackedVertexBuffer packed;
    packed.build(source, weights);
    // The largest coordinate, 16, sets the scale, so 4 becomes 4 / 16 * 32767, rounded to 8192.
    // The texture coordinates 4 and -5 times 8192 leave the range and are clamped. Each weight is
    // 127.5: the second rounds to 128 and the first gets what is left of 255.
    EXPECT_EQ(packed.getPackedVertices()[1],
              (CPackedVertex{{-32767, 8192, 0}, {-32767, 0, 0}, 32767, -32768, {3, 7}, {127, 128}}));

    // Writes the middle of vertices 1 and 2 into vertex 0. Halves are rounded down: -16383.5
    // becomes -16384 and 16383.5 becomes 16383.
    packed.applyGeomorph(std::vector<CMRMGeomorph>{{1, 2}}, 0.5f);
    EXPECT_EQ(packed.getPackedVertices()[0],
              (CPackedVertex{{-16384, 4096, 0}, {-16384, 0, 0}, 16383, -16384, {}, {255}}));

    // 255 is the largest bone that fits in the byte of a packed vertex.
    weights[1].MatrixId[1] = 256;
    EXPECT_THROW(packed.build(source, weights), KVMISC::Exception);
}

TEST(MRMShape, TheCopyForRayTestsIsTheFinestLodWithItsGeomorphsAtTheirCoarseEnds)
{
    const auto mesh = makeProgressiveMesh(describeGrid(4, 4));
    mesh->buildGeometryCopy();
    const CSystemGeometry &copy = mesh->getSystemGeometry();

    CMeshMRMGeom &geometry = mesh->getMeshGeom();
    const CMRMLod &finest = geometry.getLods().back();
    ASSERT_FALSE(finest.Geomorphs.empty());
    // Puts the geometry's own vertices at their coarse ends, the state in which the copy must have
    // been made. The copy has its own numbering, so positions are compared corner by corner.
    geometry.applyGeomorph(finest.Geomorphs, 0);
    const CVertexBufferRead vertices(geometry.getVertexBuffer());
    const std::vector<uint32> wedges = finest.RdrPasses.at(0).PBlock.getIndexes();
    ASSERT_EQ(copy.Triangles.size(), wedges.size());
    for (size_t corner = 0; corner < wedges.size(); ++corner)
        EXPECT_EQ(copy.Vertices.at(copy.Triangles[corner]), *vertices.getVertexCoordPointer(wedges[corner]));

    const auto skin = makeProgressiveMesh(describeLimb());
    // A skin moves with its bones, so no fixed copy is kept for it.
    skin->buildGeometryCopy();
    EXPECT_FALSE(skin->hasSystemGeometry());
}

TEST(MRMShape, KeepsOnlyTheBonesAndMaterialsInUse)
{
    CMeshBuildData limb = describeLimb(1);
    limb.BonesNames = {"a", "b", "c", "d"};
    for (CMesh::CSkinWeight &skin : limb.SkinWeights)
        skin = {{3, 1, 2}, {0.7f, 0.299f, 0.001f}};
    limb.Faces[0].MaterialId = 2;
    const std::vector materials(3, makeMaterial());

    using TNames = std::vector<std::string>;
    const auto plain = makeProgressiveMesh(limb, {.NumLods = 1}, materials);
    // Bones are numbered in the order of their first use, and "a", which no vertex names, is
    // dropped.
    EXPECT_EQ(plain->getMeshGeom().getBonesNames(), (TNames{"d", "b", "c"}));
    // Geomorph targets bring bone 0 in, and packing rounds the last weight away.
    const auto packed = makeProgressiveMesh<CMeshMRMSkinned>(limb, {.NumLods = 2}, materials);
    EXPECT_EQ(packed->getMeshGeom().getBonesNames(), (TNames{"a", "d", "b"}));
    // The numbers refer to the new list, "d" and "b". Bone "c" is gone because 0.001 * 255 rounds
    // to 0.
    EXPECT_EQ(packed->getMeshGeom().getLods()[1].MatrixInfluences, (std::vector<uint32>{1, 2}));

    std::vector<sint32> remap;
    plain->optimizeMaterialUsage(remap);
    // Material 1 is used by no face and maps to -1, and material 2 moves up into its place. The
    // render passes must be renumbered with it.
    EXPECT_EQ(remap, (std::vector<sint32>{0, -1, 1}));
    EXPECT_EQ(plain->getMeshGeom().getRdrPassMaterial(0, 1), 1u);
}

} // namespace
