#pragma once

#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

#include <algorithm>

namespace KV3D
{

/// Gives `dest`, laid out and sized already, the texture-coordinate routing of `source`, locks both and calls
/// `copy(from, to)` with the bytes of their first vertices; calls nothing when either holds no vertex data.
template <class Copy>
void copyMeshVertices(const CVertexBuffer &source, CVertexBuffer &dest, Copy &&copy)
{
    for (uint32 stage = 0; stage < CVertexBuffer::MaxStage; ++stage)
        dest.setUVRouting(stage, source.getUVRouting()[stage]);
    CVertexBufferRead input;
    source.lock(input);
    CVertexBufferReadWrite output;
    dest.lock(output);
    const auto *from = reinterpret_cast<const uint8 *>(input.getVertexCoordPointer(0));
    auto *to = reinterpret_cast<uint8 *>(output.getVertexCoordPointer(0));
    if (from && to)
        copy(from, to);
}

/// The bytes of `value` that a vertex of `source` gives one of `dest`: the smaller of its two types.
inline uint32 copiedValueSize(const CVertexBuffer &source, const CVertexBuffer &dest, CVertexBuffer::TValue value)
{
    return std::min(CVertexBuffer::getTypeSize(source.getValueType(value)),
                    CVertexBuffer::getTypeSize(dest.getValueType(value)));
}

} // namespace KV3D
