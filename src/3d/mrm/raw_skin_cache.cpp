/*
 * Keeps one LOD's skinned vertices in an order that can be skinned in straight runs, and rewrites
 * the LOD's triangle indices to match. The constructor sorts the influenced vertices into soft
 * ones, which take part in a geomorph, and hard ones. applyRawSkinWithNormal then writes the
 * blended geomorphs, the soft vertices and the hard vertices, in that order, and the rewritten
 * indices rely on exactly that layout.
 */
#include "wyx/3d/mrm/raw_skin_cache.h"

#include "wyx/3d/mrm/bone_palette.h"
#include "wyx/3d/mrm/progressive_geom.h"

#include <algorithm>

namespace KV3D
{

CRawSkinCache::CRawSkinCache(const CProgressiveGeom &geometry, std::span<const CRawSkinVertex> vertices, uint32 lod,
                             uint32 dataVersion)
    : CachedLod(lod), DataVersion(dataVersion), _MorphLinks(vertices.size())
{
    const CMRMLod &source = geometry.getLods().at(lod);
    std::vector<bool> isSoft(vertices.size());
    for (const CMRMGeomorph &geomorph : source.Geomorphs)
        isSoft[geomorph.From] = isSoft[geomorph.To] = true;

    // The links point into the records, which must not move.
    _Records.reserve(source.getNumInfluencedVertices());
    std::vector<uint32> recordOf(vertices.size());
    // Each call appends its records list by list and counts them per list, which is how
    // skinRecords later knows where one bone count ends and the next begins.
    const auto addRecords = [&](bool soft, TCounts &counts)
    {
        for (size_t list = 0; list < counts.size(); ++list)
        {
            for (const uint32 vertex : source.InfluencedVertices[list])
            {
                if (isSoft[vertex] != soft)
                    continue;
                ++counts[list];
                recordOf[vertex] = uint32(_Records.size());
                _Records.push_back({geometry.getSkinWeight(vertex), vertices[vertex]});
                _MorphLinks[vertex] = &_Records.back().Vertex;
            }
        }
    };
    addRecords(true, _SoftCount);
    // Sized between the two calls, while only soft records exist, so its size also marks where the
    // hard records begin.
    _SoftVertices.resize(_Records.size());
    addRecords(false, _HardCount);

    for (const CMRMGeomorph &geomorph : source.Geomorphs)
        _Geomorphs.push_back({recordOf[geomorph.From], recordOf[geomorph.To]});

    // Indices below the geomorph count name blended results and stay. The rest move behind them:
    // with 2 geomorphs, a vertex in record 3 gets index 5.
    const auto numTargets = uint32(_Geomorphs.size());
    for (const CMRMRdrPass &pass : source.RdrPasses)
        for (uint32 &index : _RenderPasses.emplace_back(pass.PBlock.getIndexes()))
            if (index >= numTargets)
                index = numTargets + recordOf[index];
}

void CRawSkinCache::applyRawSkinWithNormal(const CBonePalette &palette, CRawSkinVertex *dest, float alphaLod)
{
    // Taken now because dest moves forward while the geomorphs are written.
    CRawSkinVertex *softDest = dest + _Geomorphs.size();
    if (!_SoftVertices.empty())
    {
        skinRecords(palette, _Records.data(), _SoftCount, _SoftVertices.data());
        std::ranges::copy(_SoftVertices, softDest);

        // An alphaLod of 0.25 gives a quarter of From and three quarters of To.
        const float a = std::clamp(alphaLod, 0.f, 1.f);
        const float b = 1 - a;
        for (const CMRMGeomorph &geomorph : _Geomorphs)
        {
            const CRawSkinVertex &from = _SoftVertices[geomorph.From];
            const CRawSkinVertex &to = _SoftVertices[geomorph.To];
            *dest++ = {from.Pos * a + to.Pos * b, from.Normal * a + to.Normal * b, from.UV * a + to.UV * b};
        }
    }
    skinRecords(palette, _Records.data() + _SoftVertices.size(), _HardCount, softDest + _SoftVertices.size());
}

// Both records and dest carry on from one bone count to the next, so the records must lie in the
// order in which forEachBoneCount goes through the counts.
void CRawSkinCache::skinRecords(const CBonePalette &palette, const CRecord *records, const TCounts &counts,
                                CRawSkinVertex *dest)
{
    forEachBoneCount(
        [&](auto numBones)
        {
            for (const CRecord *end = records + counts[numBones - 1]; records != end; ++records)
            {
                const CBoneBlend<numBones> blend(palette, records->Skin);
                const CRawSkinVertex &source = records->Vertex;
                *dest++ = {blend.mulPoint(source.Pos), blend.mulVector(source.Normal), source.UV};
            }
        });
}

} // namespace KV3D
