/*
 * Reads and writes a mesh geometry, checks what was read, and hands out plain copies of its
 * vertices and triangles. After the fields are read, old weights are widened, the indices are
 * checked, and only then do the steps run that use those indices as subscripts. Writing first puts
 * the vertices back to their undeformed state, so that a pose is not stored as the shape.
 */
#include "wyx/3d/mesh/mesh_geom.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <limits>

namespace KV3D
{

namespace
{

/// A buffer read from an old body stores fewer than four weights but keeps room for four, zeros after those it
/// stored; a skin reads four, and writes four back, so that the file it writes can be skinned when read again.
void widenOldSkinWeights(CVertexBuffer &buffer)
{
    if (!buffer.hasValueEx(CVertexBuffer::Weight) || !buffer.hasValueEx(CVertexBuffer::PaletteSkin))
        return;
    // Only an old layout keeps room for four floats behind fewer: weights of another type that fill the same room
    // are left for the format check to refuse.
    const CVertexBuffer::TType type = buffer.getValueType(CVertexBuffer::Weight);
    const bool fewerFloats =
        type == CVertexBuffer::Float1 || type == CVertexBuffer::Float2 || type == CVertexBuffer::Float3;
    // Float2 weights at offset 24 with the palette at 40 leave 16 bytes, the size of four floats,
    // and are widened; with the palette at 32 they leave 8 and are kept. A palette that lies
    // before the weights wraps round to a huge unsigned number, which does not match either.
    const uint32 room = buffer.getValueOffEx(CVertexBuffer::PaletteSkin) - buffer.getValueOffEx(CVertexBuffer::Weight);
    if (fewerFloats && room == CVertexBuffer::getTypeSize(CVertexBuffer::Float4))
        buffer.addValueEx(CVertexBuffer::Weight, CVertexBuffer::Float4);
}

} // namespace

bool CMeshGeom::retrieveVertices(std::vector<CVector> &vertices) const
{
    // On failure the caller's vector is left as it was, whereas retrieveTriangles empties its own.
    if (livesOnlyInDriver(_VBuffer))
        return false;
    vertices = readVectors(_VBuffer, CVertexBuffer::Position);
    return true;
}

bool CMeshGeom::retrieveTriangles(std::vector<uint32> &indices) const
{
    indices.clear();
    bool readable = true;
    // All passes are looked at before any is copied, so that a failure leaves no partial list.
    forEachPass([&](const CMesh::CRdrPass &pass) { readable = readable && !livesOnlyInDriver(pass.PBlock); });
    if (!readable)
        return false;

    forEachPass(
        [&](const CMesh::CRdrPass &pass)
        {
            const std::vector<uint32> own = pass.PBlock.getIndexes();
            // Indices beyond the last whole triangle are dropped; otherwise the triples of the
            // next pass would be shifted.
            indices.insert(indices.end(), own.begin(), own.begin() + 3 * countTriangles(pass.PBlock));
        });
    return true;
}

bool CMeshGeom::retrieveGeometry(CSystemGeometry &copy) const
{
    if (retrieveVertices(copy.Vertices) && retrieveTriangles(copy.Triangles))
        return true;
    // The vertices may have been copied before the triangles failed, so both are dropped together.
    copy.clear();
    return false;
}

float CMeshGeom::getNumTrianglesAt(float) const
{
    uint32 count = 0;
    forEachPass([&](const CMesh::CRdrPass &pass) { count += countTriangles(pass.PBlock); });
    return static_cast<float>(count);
}

bool CMeshGeom::hasMaterialsBelow(uint32 materialCount) const
{
    // A geometry without passes fits any count, even 0.
    bool below = true;
    forEachPass([&](const CMesh::CRdrPass &pass) { below = below && pass.MaterialIndex < materialCount; });
    return below;
}

void CMeshGeom::restoreUnanimatedVertices()
{
    if (_VBufferOriginal.getNumVertices() > 0)
        applyBlendShapes({});
    // A skin that is already in its bind pose is not written again.
    if (_Skinned && !_BindPoseRestored)
        restoreOriginalSkinVertices();
}

void CMeshGeom::serial(IStream &stream)
{
    // Starting from a fresh geometry leaves the defaults in fields that an older version does not
    // store.
    if (stream.isReading())
        *this = CMeshGeom();
    else if (_Skinned && _BoneIdComputed)
        throw KVMISC::EStream(stream, "A skin that holds the bone ids of a skeleton cannot be written");
    else
        restoreUnanimatedVertices();

    // The fields below must keep their order and their version limits, or streams written earlier
    // can no longer be read.
    const uint32 version = stream.serialClassVersion(4);
    if (version >= 4)
        stream.serial(_BonesNames);
    if (version >= 3)
        stream.serialPolymorphicPtr(_MeshVertexProgram);
    if (version >= 1)
        stream.serial(_MeshMorpher);
    // Comes before the matrix blocks, whose index width follows from the number of vertices.
    stream.serial(_VBuffer);
    serialMatrixBlocks(stream);
    stream.serial(_BBox, _Skinned);
    if (!stream.isReading())
        return;

    // Before version 4 the blocks held the skeleton's own bone ids.
    _BoneIdComputed = version < 4;
    // Has to come before the check, which refuses a skin whose weights are not Float4.
    if (_Skinned)
        widenOldSkinWeights(_VBuffer);
    checkStoredIndices(stream);
    if (version < 2)
        optimizeTriangleOrder();
    if (_BoneIdComputed)
        rebuildBoneIdsFromMatrixBlocks();
    // Comes last, because for a skin it copies the vertices and the triangles in their final
    // order.
    compileRunTime();
}

void CMeshGeom::serialMatrixBlocks(IStream &stream)
{
    // With 0x10000 vertices the highest index is 65535, which still fits 16 bits; one vertex more
    // needs 32.
    const bool needsWideIndices = _VBuffer.getNumVertices() > 0x10000;
    const uint32 blockCount = stream.serialCount(_MatrixBlocks.size(), sizeof(CMatrixBlock::MatrixId));
    _MatrixBlocks.resize(blockCount);
    for (CMatrixBlock &block : _MatrixBlocks)
    {
        stream.serialClassVersion(0);
        stream.serial(block.MatrixId, block.NumMatrix);
        stream.checkData(block.NumMatrix <= CMatrixBlock::MaxModelMatrix, "a matrix block has too many bones");

        const uint32 passCount = stream.serialCount(block.RdrPass.size());
        for (uint32 pass = 0; pass < passCount; ++pass)
        {
            // One by one, so that a false count runs out of data before it has taken much memory.
            if (stream.isReading())
                block.RdrPass.emplace_back().PBlock.setFormat(needsWideIndices ? CIndexBuffer::Indices32
                                                                               : CIndexBuffer::Indices16);
            stream.serial(block.RdrPass[pass]);
        }
    }
}

void CMeshGeom::checkStoredIndices(const IStream &stream) const
{
    const uint32 vertexCount = _VBuffer.getNumVertices();
    checkMeshVertexFormat(stream, _VBuffer);
    _MeshMorpher.checkBlendShapes(stream, vertexCount);
    // Must pass before checkStoredSkin, which reads the vertex at each of these indices.
    forEachPass([&](const CMesh::CRdrPass &pass)
                { stream.checkData(allBelow(pass.PBlock.getIndexes(), vertexCount), "a vertex does not exist"); });
    if (_Skinned)
        checkStoredSkin(stream);
}

void CMeshGeom::checkStoredSkin(const IStream &stream) const
{
    // Compared with the whole mask, so that a format with just part of it is refused.
    stream.checkData((_VBuffer.getVertexFormat() & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag &&
                         _VBuffer.getValueType(CVertexBuffer::Weight) == CVertexBuffer::Float4,
                     "a skin without weights");

    // Old blocks hold skeleton ids, which _BoneIds keeps as sint32, so the limit prevents an
    // overflow there. Newer blocks hold indices into _BonesNames.
    const size_t boneLimit = _BoneIdComputed ? std::numeric_limits<sint32>::max() : _BonesNames.size();
    const CVertexBufferRead vertices(_VBuffer);
    for (const CMatrixBlock &block : _MatrixBlocks)
    {
        stream.checkData(allBelow(block.getPalette(), boneLimit), "a bone of a matrix block does not exist");
        for (const CMesh::CRdrPass &pass : block.RdrPass)
        {
            for (const uint32 vertex : pass.PBlock.getIndexes())
            {
                const auto &places = vertices.getPaletteSkinPointer(vertex)->MatrixId;
                // The first place must name a bone that the block really has, because
                // buildShadowSkin follows it. The other places need only lie inside the palette's
                // array.
                stream.checkData(places[0] < block.NumMatrix && allBelow(places, CMatrixBlock::MaxModelMatrix),
                                 "a vertex follows a bone outside its matrix block");
            }
        }
    }
}

} // namespace KV3D
