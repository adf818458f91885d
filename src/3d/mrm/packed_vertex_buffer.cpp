/*
 * Packs skinned vertices into 16-bit steps for positions, normals and texture coordinates, and
 * into bytes for bone ids and weights. build picks one position scale for the whole buffer;
 * unpacking needs that same scale, so the two are stored and serialized together. applyGeomorph
 * works on the packed steps directly and overwrites the vertices at the front of the buffer.
 */
#include "wyx/3d/mrm/packed_vertex_buffer.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KV3D
{

namespace
{

// The largest sint16, so a normal component of 1 or -1 just fits.
constexpr float MaxSteps = 32767;
// Leaves room for texture coordinates from -4 to just under 4. Those beyond are clamped.
constexpr float UVSteps = 8192;
constexpr sint32 WeightSteps = 255;

template <class T>
T nearest(float value)
{
    using TLimits = std::numeric_limits<T>;
    // Halves go up: 2.5 becomes 3 and -1.5 becomes -1.
    const float rounded = std::floor(value + 0.5f);
    // Values out of range stop at the limits instead of wrapping. The test is written so that a
    // NaN fails it and gives the minimum.
    return rounded > TLimits::min() ? T(std::min(rounded, float(TLimits::max()))) : TLimits::min();
}

std::array<sint16, 3> packVector(const CVector &steps)
{
    return {nearest<sint16>(steps.x), nearest<sint16>(steps.y), nearest<sint16>(steps.z)};
}

CVector unpackVector(const std::array<sint16, 3> &steps, float scale)
{
    return CVector(steps[0], steps[1], steps[2]) * scale;
}

// The weights must add up to 255 after rounding, so slot 0 takes the difference. Two weights of
// 0.5 both round to 128, which leaves -1, and they are stored as 127 and 128.
void packSkin(CPackedVertex &vertex, const CMesh::CSkinWeight &skin)
{
    sint32 remainder = WeightSteps;
    for (uint32 slot = 0; slot < KV3D_MESH_MRM_SKINNED_MAX_MATRIX; ++slot)
    {
        // Checked for each slot, even one without weight, because the id has to fit in a byte.
        if (skin.MatrixId[slot] > CPackedVertexBuffer::MaxMatrixId)
            throw KVMISC::Exception("A packed skin cannot use bone %u: its ids go up to %u", skin.MatrixId[slot],
                                    CPackedVertexBuffer::MaxMatrixId);
        vertex.Matrices[slot] = uint8(skin.MatrixId[slot]);
        vertex.Weights[slot] = nearest<uint8>(skin.Weights[slot] * WeightSteps);
        remainder -= vertex.Weights[slot];
    }
    // The remainder can be negative. Slot 0 must stay above zero after it.
    kvassertAs(vertex.Weights[0] + remainder > 0, "(sint)vertex.Weights[0] + weightSum > 0");
    vertex.Weights[0] = uint8(vertex.Weights[0] + remainder);
}

float findLargestCoordinate(const std::vector<CVector> &positions)
{
    float largest = 0;
    for (const CVector &position : positions)
        largest = std::max({largest, std::abs(position.x), std::abs(position.y), std::abs(position.z)});
    return largest;
}

} // namespace

void CPackedVertex::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Pos, Normal, U, V);
    for (uint32 slot = 0; slot < KV3D_MESH_MRM_SKINNED_MAX_MATRIX; ++slot)
        stream.serial(Matrices[slot], Weights[slot]);
}

void CPackedVertexBuffer::build(const CVertexBuffer &buffer, std::span<const CMesh::CSkinWeight> skinWeight)
{
    const uint32 numVertices = buffer.getNumVertices();
    const bool hasNormals = buffer.hasValueEx(CVertexBuffer::Normal);
    const bool hasUVs = buffer.hasValueEx(CVertexBuffer::TexCoord0);
    kvassert(numVertices == skinWeight.size());
    kvassert(hasNormals && hasUVs);

    const std::vector<CVector> positions = readVectors(buffer, CVertexBuffer::Position);
    // The scale is the size of one step. It grows past the default only when the largest
    // coordinate would not fit in 16 bits: 65534 needs steps of at least 2.
    const float scale = std::max(DefaultPositionScale, findLargestCoordinate(positions) / MaxSteps);

    const CVertexBufferRead source(buffer);
    // Built aside and moved in at the end, so that a bone id that cannot be packed throws before
    // the current contents change.
    std::vector<CPackedVertex> vertices(positions.size());
    for (uint32 index = 0; index < vertices.size(); ++index)
    {
        CPackedVertex &vertex = vertices[index];
        vertex.Pos = packVector(positions[index] * (1 / scale));
        if (hasNormals)
            vertex.Normal = packVector(*source.getNormalCoordPointer(index) * MaxSteps);
        const CUV uv = hasUVs ? *source.getTexCoordPointer(index) * UVSteps : CUV();
        vertex.U = nearest<sint16>(uv.u);
        vertex.V = nearest<sint16>(uv.v);
        // A vertex beyond the end of the weights gets a default skin.
        packSkin(vertex, index < skinWeight.size() ? skinWeight[index] : CMesh::CSkinWeight());
    }
    _PackedVertices = std::move(vertices);
    _PositionScale = scale;
}

CRawSkinVertex CPackedVertexBuffer::unpackVertex(uint32 index) const
{
    const CPackedVertex &vertex = _PackedVertices[index];
    return {unpackVector(vertex.Pos, _PositionScale), unpackVector(vertex.Normal, 1 / MaxSteps),
            CUV(vertex.U, vertex.V) * (1 / UVSteps)};
}

CMesh::CSkinWeight CPackedVertexBuffer::unpackSkinWeight(uint32 index) const
{
    const CPackedVertex &vertex = _PackedVertices[index];
    CMesh::CSkinWeight skin;
    for (uint32 slot = 0; slot < KV3D_MESH_MRM_SKINNED_MAX_MATRIX; ++slot)
    {
        skin.MatrixId[slot] = vertex.Matrices[slot];
        skin.Weights[slot] = vertex.Weights[slot] * (1.f / WeightSteps);
    }
    return skin;
}

void CPackedVertexBuffer::applyGeomorph(std::span<const CMRMGeomorph> geomorphs, float alphaLod)
{
    // From 0 to 256 and not 255, so that the shift by 8 is an exact division and both ends give
    // back their source unchanged. That is also why uint8 is too small here.
    const sint32 a = nearest<uint16>(std::clamp(alphaLod, 0.f, 1.f) * 256);
    // An alpha of 0 gives `to` and 1 gives `from`. With alpha 0.25, a is 64, and blending 100 with
    // 200 gives (6400 + 38400) >> 8 = 175.
    const auto blend = [a](sint16 from, sint16 to) { return sint16((a * from + (256 - a) * to) >> 8); };

    for (size_t index = 0; index < geomorphs.size(); ++index)
    {
        const CPackedVertex &from = _PackedVertices[geomorphs[index].From];
        const CPackedVertex &to = _PackedVertices[geomorphs[index].To];
        // Geomorph number `index` writes vertex `index`. The sources must lie past the targets, or
        // a later blend would read a vertex that is already overwritten. Bone ids and weights are
        // left alone.
        CPackedVertex &target = _PackedVertices[index];
        std::ranges::transform(from.Pos, to.Pos, target.Pos.begin(), blend);
        std::ranges::transform(from.Normal, to.Normal, target.Normal.begin(), blend);
        target.U = blend(from.U, to.U);
        target.V = blend(from.V, to.V);
    }
}

void CPackedVertexBuffer::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_PackedVertices, _PositionScale);
}

} // namespace KV3D
