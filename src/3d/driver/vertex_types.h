#pragma once

#include "wyx/3d/driver/vertex_buffer.h"

namespace KV3D
{

/// Whether a slot may have that type. Position takes two components or more; normals, colours, weights and palette
/// indices a fixed number.
inline bool componentsFit(uint32 valueId, CVertexBuffer::TType type)
{
    const uint32 numComp = CVertexBuffer::getNumComponents(type);
    if (valueId == CVertexBuffer::Position)
        return numComp >= 2;
    if (valueId == CVertexBuffer::Normal)
        return numComp == 3;
    return valueId < CVertexBuffer::PrimaryColor || valueId > CVertexBuffer::PaletteSkin || numComp == 4;
}

/// The type of one to four weights, by count less one.
inline constexpr std::array WeightTypes = {CVertexBuffer::Float1, CVertexBuffer::Float2, CVertexBuffer::Float3,
                                           CVertexBuffer::Float4};

} // namespace KV3D
