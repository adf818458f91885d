#include "wyx/3d/mesh/mesh_morpher.h"

#include "wyx/3d/animation/animated_morph.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/raw_skin_vertex.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cstring>

using KVMISC::CColorF;

namespace KV3D
{

namespace
{

float getPercentage(CMeshMorpher::TFactors factors, size_t shape)
{
    return shape < factors.size() ? factors[shape].getFactor() : 0;
}

/// `locate` gives the value to change in a vertex, or null.
template <class T, class TLocate>
void addDeltas(const CMorphTarget &shape, const std::vector<T> &deltas, float factor, TLocate locate)
{
    for (size_t entry = 0; entry < deltas.size(); ++entry)
    {
        if (T *value = locate(shape.VertexIndices[entry]))
            *value += deltas[entry] * factor;
    }
}

void addColorDeltas(const CMorphTarget &shape, float factor, CVertexBufferReadWrite &vertices)
{
    const bool swapped = vertices.getParent()->getVertexColorFormat() == CVertexBuffer::BGRA;
    const auto saturate = [](float channel) { return std::clamp(channel, 0.f, 1.f); };
    for (size_t entry = 0; entry < shape.ColorDeltas.size(); ++entry)
    {
        const uint32 vertex = shape.VertexIndices[entry];
        CRGBA color = *vertices.getColorPointer(vertex);
        if (swapped)
            color.swapRedAndBlue();
        const CColorF sum = CColorF(color) + shape.ColorDeltas[entry] * factor;
        vertices.setColor(vertex, CColorF(saturate(sum.R), saturate(sum.G), saturate(sum.B), saturate(sum.A)).toRGBA());
    }
}

CVector *findEntry(std::vector<CVector> *array, uint32 vertex)
{
    return array && vertex < array->size() ? &(*array)[vertex] : nullptr;
}

bool checkRawLayout(const CVertexBuffer *vbOri)
{
    const bool sameValues = vbOri->getVertexFormat() ==
                            (CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
    kvassertAs(sameValues, "vbOri->getVertexFormat() == (CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag "
                           "|CVertexBuffer::TexCoord0Flag)");
    if (!sameValues)
        return false;
    kvassert(KV3D_RAWSKIN_VERTEX_SIZE == vbOri->getVertexSize());
    kvassert(KV3D_RAWSKIN_NORMAL_OFF == vbOri->getNormalOff());
    kvassert(KV3D_RAWSKIN_UV_OFF == vbOri->getTexCoordOff(0));
    return vbOri->getVertexSize() == KV3D_RAWSKIN_VERTEX_SIZE;
}

} // namespace

bool CMorphTarget::fits(uint32 vertexCount) const
{
    const auto matches = [this](const auto &deltas) { return deltas.empty() || deltas.size() == VertexIndices.size(); };
    return matches(PositionDeltas) && matches(NormalDeltas) && matches(TangentDeltas) && matches(UVDeltas) &&
           matches(ColorDeltas) && allBelow(VertexIndices, vertexCount);
}

void CMorphTarget::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(Name, PositionDeltas, NormalDeltas, UVDeltas, ColorDeltas);
    if (version >= 1)
        stream.serial(TangentDeltas);
    stream.serial(VertexIndices);
}

void CMeshMorpher::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(BlendShapes);
}

void CMeshMorpher::checkBlendShapes(const IStream &stream, uint32 vertexCount) const
{
    for (const CMorphTarget &shape : BlendShapes)
        stream.checkData(shape.fits(vertexCount), "a blend shape does not fit the mesh");
}

void CMeshMorpher::setupBuffers(CVertexBuffer *source, CVertexBuffer *dest, bool useTangentSpace)
{
    setupSkinnedBuffers(source, dest, useTangentSpace, nullptr, nullptr, nullptr);
}

void CMeshMorpher::setupSkinnedBuffers(CVertexBuffer *source, CVertexBuffer *dest, bool useTangentSpace,
                                       std::vector<CVector> *positions, std::vector<CVector> *normals,
                                       std::vector<CVector> *tangents)
{
    _VBOri = source;
    _VBDst = dest;
    _UseTangentSpace = useTangentSpace;
    _SkinPositions = positions;
    _SkinNormals = normals;
    _SkinTangents = useTangentSpace ? tangents : nullptr;
}

void CMeshMorpher::update(TFactors factors)
{
    morph(factors, false);
}

void CMeshMorpher::updateSkinned(TFactors factors)
{
    morph(factors, true);
}

void CMeshMorpher::morph(TFactors factors, bool skinned)
{
    if (!_VBOri || BlendShapes.empty() || !captureOriginal())
        return;

    // Held throughout, so that a driver sees one change.
    const CVertexBufferReadWrite lock(*_VBDst);
    restoreMorphedVertices(skinned);
    for (size_t shape = 0; shape < BlendShapes.size(); ++shape)
    {
        if (const float factor = getPercentage(factors, shape) / 100; factor != 0)
            applyBlendShape(BlendShapes[shape], factor, skinned);
    }
}

bool CMeshMorpher::captureOriginal()
{
    if (_VBOri->getNumVertices() != _VBDst->getNumVertices())
        *_VBOri = *_VBDst;
    if (_VertexStates.size() != _VBOri->getNumVertices())
        _VertexStates.assign(_VBOri->getNumVertices(), TVertexState::Morphed);
    // A driver may have reordered the colours since.
    if (_VBOri->getVertexColorFormat() != _VBDst->getVertexColorFormat())
        _VBOri->setVertexColorFormat(_VBDst->getVertexColorFormat());

    kvassert(_VBOri->getVertexFormat() == _VBDst->getVertexFormat());
    return _VBOri->getVertexSize() == _VBDst->getVertexSize();
}

void CMeshMorpher::restoreMorphedVertices(bool skinned)
{
    const CVertexBufferRead source(*_VBOri);
    const CVertexBufferReadWrite dest(*_VBDst);
    const std::optional<CVertexBuffer::TValue> tangent = findTangentValue(*_VBOri);
    const auto restoreEntry = [&](std::vector<CVector> *array, CVertexBuffer::TValue value, uint32 vertex)
    {
        const CVector *original = source.getValuePointer<CVector>(value, vertex);
        if (CVector *entry = findEntry(array, vertex); entry && original)
            *entry = *original;
    };

    for (uint32 vertex = 0; vertex < _VertexStates.size(); ++vertex)
    {
        if (_VertexStates[vertex] == TVertexState::Original)
            continue;
        _VertexStates[vertex] = TVertexState::Original;
        std::memcpy(static_cast<void *>(dest.getVertexCoordPointer(vertex)), source.getVertexCoordPointer(vertex),
                    _VBOri->getVertexSize());
        if (!skinned)
            continue;
        restoreEntry(_SkinPositions, CVertexBuffer::Position, vertex);
        restoreEntry(_SkinNormals, CVertexBuffer::Normal, vertex);
        if (tangent)
            restoreEntry(_SkinTangents, *tangent, vertex);
    }
}

void CMeshMorpher::applyBlendShape(const CMorphTarget &shape, float factor, bool skinned)
{
    CVertexBufferReadWrite dest(*_VBDst);
    const auto addVectors =
        [&](const std::vector<CVector> &deltas, CVertexBuffer::TValue value, std::vector<CVector> *bindPose)
    {
        addDeltas(shape, deltas, factor,
                  [&](uint32 vertex)
                  { return skinned ? findEntry(bindPose, vertex) : dest.getValuePointer<CVector>(value, vertex); });
    };

    addVectors(shape.PositionDeltas, CVertexBuffer::Position, _SkinPositions);
    addVectors(shape.NormalDeltas, CVertexBuffer::Normal, _SkinNormals);
    if (const auto tangent = findTangentValue(*_VBDst); tangent && _UseTangentSpace)
        addVectors(shape.TangentDeltas, *tangent, _SkinTangents);
    addDeltas(shape, shape.UVDeltas, factor, [&](uint32 vertex) { return dest.getTexCoordPointer(vertex); });
    if (_VBDst->hasValueEx(CVertexBuffer::PrimaryColor))
        addColorDeltas(shape, factor, dest);

    for (const uint32 vertex : shape.VertexIndices)
        _VertexStates[vertex] = TVertexState::Morphed;
}

void CMeshMorpher::updateRawSkin(const CVertexBuffer *vbOri, std::span<CRawSkinVertex *const> links,
                                 TFactors factors) const
{
    if (!vbOri || BlendShapes.empty() || !checkRawLayout(vbOri))
        return;

    const CVertexBufferRead source(*vbOri);
    const size_t vertexCount = std::min<size_t>(links.size(), vbOri->getNumVertices());
    for (uint32 vertex = 0; vertex < vertexCount; ++vertex)
    {
        if (links[vertex])
            *links[vertex] = *source.getValuePointer<CRawSkinVertex>(CVertexBuffer::Position, vertex);
    }

    for (size_t index = 0; index < BlendShapes.size(); ++index)
    {
        const float percentage = getPercentage(factors, index);
        if (percentage == 0)
            continue;
        const CMorphTarget &shape = BlendShapes[index];
        const auto addTo = [&](auto member, const auto &deltas)
        {
            addDeltas(shape, deltas, percentage * 0.01f,
                      [&](uint32 vertex)
                      { return vertex < vertexCount && links[vertex] ? &(links[vertex]->*member) : nullptr; });
        };
        addTo(&CRawSkinVertex::Pos, shape.PositionDeltas);
        addTo(&CRawSkinVertex::Normal, shape.NormalDeltas);
        addTo(&CRawSkinVertex::UV, shape.UVDeltas);
    }
}

} // namespace KV3D
