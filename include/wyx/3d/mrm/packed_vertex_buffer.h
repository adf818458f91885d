#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mesh/raw_skin_vertex.h"
#include "wyx/3d/mrm/mrm_lod.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

constexpr uint32 KV3D_MESH_MRM_SKINNED_MAX_MATRIX = 4;

/// A skinned vertex in 24 bytes.
struct CPackedVertex
{
    /// In steps of the buffer's scale, from the origin.
    std::array<sint16, 3> Pos{};
    /// In steps of 1/32767.
    std::array<sint16, 3> Normal{};
    /// In steps of 1/8192, so from -4 up to 4.
    sint16 U = 0;
    sint16 V = 0;
    std::array<uint8, KV3D_MESH_MRM_SKINNED_MAX_MATRIX> Matrices{};
    /// They add up to 255.
    std::array<uint8, KV3D_MESH_MRM_SKINNED_MAX_MATRIX> Weights{};

    bool operator==(const CPackedVertex &) const = default;
    void serial(IStream &stream);
};

class CPackedVertexBuffer
{
public:
    static constexpr uint32 MaxMatrixId = 255;

    /// Values out of range are clamped, but a matrix id above `MaxMatrixId` throws Exception with nothing changed.
    void build(const CVertexBuffer &buffer, std::span<const CMesh::CSkinWeight> skinWeight);

    uint32 getNumVertices() const { return static_cast<uint32>(_PackedVertices.size()); }
    std::span<CPackedVertex> getPackedVertices() { return _PackedVertices; }
    std::span<const CPackedVertex> getPackedVertices() const { return _PackedVertices; }
    float getPositionScale() const { return _PositionScale; }

    CRawSkinVertex unpackVertex(uint32 index) const;
    CMesh::CSkinWeight unpackSkinWeight(uint32 index) const;

    /// Fills the geomorph targets, but for their skin: as `From` at `alphaLod` 1 and as `To` at 0.
    void applyGeomorph(std::span<const CMRMGeomorph> geomorphs, float alphaLod);

    void serial(IStream &stream);

private:
    /// Reaches 8 units from the origin. Larger meshes take larger steps.
    static constexpr float DefaultPositionScale = 8.f / 32767;

    float _PositionScale = DefaultPositionScale;
    std::vector<CPackedVertex> _PackedVertices;
};

} // namespace KV3D
