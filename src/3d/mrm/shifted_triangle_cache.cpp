/*
 * Copies the triangles of all render passes of a skin into one 16-bit index buffer, with a base
 * vertex added, and draws a pass as a range of that buffer. isFor tells whether the copy still
 * matches a skin and base vertex.
 */
#include "wyx/3d/mrm/shifted_triangle_cache.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mrm/raw_skin_cache.h"

namespace KV3D
{

CShiftedTriangleCache::CShiftedTriangleCache(const CRawSkinCache &skin, uint32 baseVertex)
    : _CachedLod(skin.CachedLod), _DataVersion(skin.DataVersion), _BaseVertex(baseVertex)
{
    std::vector<uint32> shifted;
    for (const std::vector<uint32> &pass : skin.getRenderPasses())
    {
        // Whole triangles only: 7 indices give 2 triangles, and the seventh is not copied.
        const CShiftedPassRange range{uint32(shifted.size()), uint32(pass.size() / 3)};
        _PassRanges.push_back(range);
        for (uint32 position = 0; position < 3 * range.NumTriangles; ++position)
            shifted.push_back(pass[position] + baseVertex);
    }
    _RawIndices.setFormat(CIndexBuffer::Indices16);
    _RawIndices.setIndexes(shifted);
}

// A change of data version, LOD or base vertex is each enough to make the stored indices stale.
bool CShiftedTriangleCache::isFor(const CRawSkinCache &skin, uint32 baseVertex) const
{
    return _DataVersion == skin.DataVersion && _CachedLod == skin.CachedLod && _BaseVertex == baseVertex;
}

void CShiftedTriangleCache::renderPass(IDriver &driver, uint32 pass, CMaterial &material)
{
    const CShiftedPassRange &range = _PassRanges.at(pass);
    driver.setIndexBuffer(_RawIndices);
    driver.drawIndexedTriangles(material, range.FirstIndex, range.NumTriangles);
}

} // namespace KV3D
