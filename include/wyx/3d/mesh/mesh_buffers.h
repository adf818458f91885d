#pragma once

// What every kind of mesh geometry does with its vertex and index buffers.

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace KV3D
{

class CMaterial;
class IDriver;

inline uint32 countTriangles(const CIndexBuffer &buffer)
{
    return buffer.getNumIndexes() / 3;
}

/// Makes `triangles` current and draws all of it.
void drawAllTriangles(IDriver &driver, CIndexBuffer &triangles, CMaterial &material);

/// True when a driver has taken the data and no copy stayed behind.
bool livesOnlyInDriver(const CDriverBuffer &buffer);

template <class TIndices>
bool allBelow(const TIndices &indices, size_t limit)
{
    return std::ranges::all_of(indices, [limit](size_t index) { return index < limit; });
}

/// Tangents travel in the last set of texture coordinates. Nothing when there is none, or it has no room for them.
std::optional<CVertexBuffer::TValue> findTangentValue(const CVertexBuffer &buffer);

/// The first three floats of that value in every vertex; empty when the format lacks it.
std::vector<CVector> readVectors(const CVertexBuffer &buffer, CVertexBuffer::TValue value);
/// The reverse, for as many vertices as there are vectors.
void writeVectors(CVertexBuffer &buffer, CVertexBuffer::TValue value, std::span<const CVector> vectors);

/// For a buffer that was just read: throws EInvalidDataStream unless its vertices have a position, and every value
/// that meshes reach through a typed pointer is of that type.
void checkMeshVertexFormat(const IStream &stream, const CVertexBuffer &buffer);

} // namespace KV3D
