/*
 * Blends pairs of vertices into the first vertices of a buffer, which smooths the change from one
 * LOD to the next. A geomorph names two source vertices, and its place in the list is the number
 * of the vertex that it writes. The result goes either back into the final vertices or to memory
 * given by the caller, and in both cases the final vertices are the source. They must therefore
 * hold the right morph or pose before the geomorphs run.
 */
#include "wyx/3d/mrm/mesh_mrm_geom.h"

#include <algorithm>

namespace KV3D
{

namespace
{

/// Runs geomorphs from one array of vertices into the start of another, which may be the same.
class CGeomorphBlender
{
public:
    CGeomorphBlender(std::span<const CMRMGeomorph> geomorphs, float alphaLod, const uint8 *source, uint8 *dest,
                     uint32 vertexSize)
        : _Geomorphs(geomorphs), _Alpha(alphaLod > 0 ? std::min(alphaLod, 1.f) : 0), _Source(source), _Dest(dest),
          _VertexSize(vertexSize)
    {
    }

    template <uint32 Count>
    void blendFloats(uint32 offset) const
    {
        forEachGeomorph<float>(offset,
                               [a = _Alpha, b = 1 - _Alpha](const float *from, const float *to, float *out)
                               {
                                   // Alpha is the share of From: with alpha 0.25, a From of 8 and
                                   // a To of 4 give 8 * 0.25 + 4 * 0.75 = 5.
                                   for (uint32 index = 0; index < Count; ++index)
                                       out[index] = from[index] * a + to[index] * b;
                               });
    }

    void blendColors(uint32 offset) const
    {
        // Colours use whole steps of 1/256 and a factor that runs the other way: alpha 0 gives
        // 256, alpha 0.25 gives 192 and alpha 1 gives 0.
        const uint32 factor = 256 - uint32(_Alpha * 256);
        forEachGeomorph<CRGBA>(offset, [factor](const CRGBA *from, const CRGBA *to, CRGBA *out)
                               { out->blendByFactor(*from, *to, factor); });
    }

private:
    template <class T, class TBlend>
    void forEachGeomorph(uint32 offset, TBlend &&blend) const
    {
        const auto sourceAt = [&](size_t vertex)
        { return reinterpret_cast<const T *>(_Source + vertex * _VertexSize + offset); };
        // When source and destination are the same, a geomorph that read from a target with a
        // lower number would get a value that is already blended.
        for (size_t target = 0; target < _Geomorphs.size(); ++target)
            blend(sourceAt(_Geomorphs[target].From), sourceAt(_Geomorphs[target].To),
                  reinterpret_cast<T *>(_Dest + target * _VertexSize + offset));
    }

    std::span<const CMRMGeomorph> _Geomorphs;
    float _Alpha;
    const uint8 *_Source;
    uint8 *_Dest;
    // Held as size_t so that the offset of a vertex is not worked out in 32 bits.
    size_t _VertexSize;
};

} // namespace

void CMeshMRMGeom::applyGeomorph(std::span<const CMRMGeomorph> geomorphs, float alphaLod)
{
    applyGeomorphWithVBHardPtr(geomorphs, alphaLod, nullptr);
}

void CMeshMRMGeom::applyGeomorphWithVBHardPtr(std::span<const CMRMGeomorph> geomorphs, float alphaLod, uint8 *dest)
{
    if (geomorphs.empty())
        return;

    const CVertexBufferReadWrite lock(_VBufferFinal);
    uint8 *source = lock.getValuePointer<uint8>(CVertexBuffer::Position);
    const CGeomorphBlender blender(geomorphs, alphaLod, source, dest ? dest : source, _VBufferFinal.getVertexSize());
    if (hasRawSkinLayout())
    {
        // This layout is nothing but adjacent floats, so the whole vertex is blended in one run
        // instead of value by value.
        blender.blendFloats<KV3D_RAWSKIN_VERTEX_SIZE / sizeof(float)>(0);
        return;
    }

    // Values of other types, or outside these slots, are not written. In memory given by the
    // caller they keep what was there before.
    for (uint32 slot = CVertexBuffer::Position; slot <= CVertexBuffer::SecondaryColor; ++slot)
    {
        const auto value = CVertexBuffer::TValue(slot);
        if (!_VBufferFinal.hasValueEx(value))
            continue;
        const uint32 offset = _VBufferFinal.getValueOffEx(value);
        switch (_VBufferFinal.getValueType(value))
        {
        case CVertexBuffer::UChar4:
            blender.blendColors(offset);
            break;
        case CVertexBuffer::Float2:
            blender.blendFloats<2>(offset);
            break;
        case CVertexBuffer::Float3:
            blender.blendFloats<3>(offset);
            break;
        case CVertexBuffer::Float4:
            blender.blendFloats<4>(offset);
            break;
        default:
            break;
        }
    }
}

} // namespace KV3D
