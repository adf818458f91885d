#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mesh/raw_skin_vertex.h"
#include "wyx/3d/mrm/mrm_lod.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

class CBonePalette;
class CProgressiveGeom;

/// One LOD of a skin, laid out so that posing it is a walk over one array.
///
/// The posed vertices are the geomorph targets, then the soft vertices (the ends of geomorphs), then the hard ones.
/// Within each of the last two groups, those with fewer bones come first.
class CRawSkinCache
{
public:
    const uint32 CachedLod;
    const uint32 DataVersion;

    /// `vertices` are all those of the geometry.
    CRawSkinCache(const CProgressiveGeom &geometry, std::span<const CRawSkinVertex> vertices, uint32 lod,
                  uint32 dataVersion);
    CRawSkinCache(const CRawSkinCache &) = delete;

    uint32 getNumVertices() const { return static_cast<uint32>(_Geomorphs.size() + _Records.size()); }
    /// For each pass of the LOD, its triangles over the posed vertices.
    const std::vector<std::vector<uint32>> &getRenderPasses() const { return _RenderPasses; }
    /// For each vertex of the geometry, the bind pose that is kept for it, or null.
    std::span<CRawSkinVertex *const> getMorphLinks() { return _MorphLinks; }

    /// Writes `getNumVertices` vertices, and never reads them back.
    void applyRawSkinWithNormal(const CBonePalette &palette, CRawSkinVertex *dest, float alphaLod);

private:
    struct CRecord
    {
        CMesh::CSkinWeight Skin;
        CRawSkinVertex Vertex;
    };
    /// How many records have one bone, two, three and four.
    using TCounts = std::array<uint32, KV3D_MESH_SKINNING_MAX_MATRIX>;

    static void skinRecords(const CBonePalette &palette, const CRecord *records, const TCounts &counts,
                            CRawSkinVertex *dest);

    std::vector<CRecord> _Records;
    TCounts _SoftCount{};
    TCounts _HardCount{};
    /// Their ends are soft records.
    std::vector<CMRMGeomorph> _Geomorphs;
    std::vector<std::vector<uint32>> _RenderPasses;
    std::vector<CRawSkinVertex *> _MorphLinks;
    /// The soft records, posed.
    std::vector<CRawSkinVertex> _SoftVertices;
};

} // namespace KV3D
