// Reading geometry, tiles and light from the landscape.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/landscape_globals.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

void appendTileGridTriangles(const CPatch &patch, std::vector<CTriangle> &faces)
{
    const uint32 rowLength = patch.OrderS + 1;
    std::vector<CVector> points;
    for (uint32 t = 0; t <= patch.OrderT; ++t)
        for (uint32 s = 0; s <= patch.OrderS; ++s)
            points.push_back(patch.computePosition(float(s) / patch.OrderS, float(t) / patch.OrderT));

    for (uint32 t = 0; t < patch.OrderT; ++t)
        for (uint32 s = 0; s < patch.OrderS; ++s)
        {
            const CVector *first = &points[s + t * rowLength];
            faces.emplace_back(first[0], first[rowLength], first[rowLength + 1]);
            faces.emplace_back(first[0], first[rowLength + 1], first[1]);
        }
}

} // namespace

const CPatch *CLandscape::findPatch(const CPatchIdent &patchId) const
{
    const CZone *zone = findZone(static_cast<uint16>(patchId.ZoneId));
    if (!zone)
        return nullptr;
    const bool exists = patchId.PatchId < zone->getNumPatchs();
    kvassertAs(exists, "patchId.PatchId<N");
    return exists ? &zone->Patchs[patchId.PatchId] : nullptr;
}

void CLandscape::buildCollideFaces(uint16 zoneId, sint32 patch, std::vector<CTriangle> &faces) const
{
    faces.clear();
    const CZone *zone = findZone(zoneId);
    if (const CPatch *found = zone ? zone->getPatch(patch) : nullptr)
        appendTileGridTriangles(*found, faces);
}

void CLandscape::buildTileGridTrianglesInBBox(const CAxisBoxExt &box, std::vector<CTriangle> &faces, bool clip) const
{
    faces.clear();
    const CBoundSphere sphere(box.getCenter(), box.getMaxRadius());
    for (const auto &[zoneId, zone] : _Zones)
    {
        if (!sphere.intersect({zone->ZoneBB.getCenter(), zone->ZoneBB.getMaxRadius()}))
            continue;
        for (const CPatch &patch : zone->Patchs)
            if (sphere.intersect(zone->getPatchBSphere(patch.PatchId)))
                appendTileGridTriangles(patch, faces);
    }
    if (clip)
        std::erase_if(faces, [&](const CTriangle &face) { return !box.intersect(face.V0, face.V1, face.V2); });
}

void CLandscape::buildTrianglesInBBox(const CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                                      uint8 tileTessLevel) const
{
    triangles.clear();
    std::vector<CPatchIdentEx> candidates;
    _PatchGrid.query(box.getMin(), box.getMax(), candidates);
    for (const CPatchIdentEx &candidate : candidates)
        candidate.Patch->addTrianglesInBBox(candidate, box, triangles, tileTessLevel);
}

void CLandscape::buildPatchBlocksInBBox(const CAxisBox &box, std::vector<CPatchBlockId> &blocks) const
{
    blocks.clear();
    std::vector<CPatchIdentEx> candidates;
    _PatchGrid.query(box.getMin(), box.getMax(), candidates);
    for (const CPatchIdentEx &candidate : candidates)
        candidate.Patch->addPatchBlocksInBBox(candidate, box, blocks);
}

void CLandscape::fillPatchQuadBlock(CPatchQuadBlock &quadBlock) const
{
    if (const CPatch *patch = findPatch(quadBlock.PatchBlockId.Patch))
        patch->fillPatchQuadBlock(quadBlock);
}

CVector CLandscape::getTesselatedPos(const CPatchIdent &patchId, const CUV &uv) const
{
    // The globals are left alone where they do not matter, so that the threads of a baking program may all ask.
    if (_VertexProgramOn || CLandscapeGlobals::UseVertexProgram)
        publishRefineSettings(_LastRefineCenter);
    const CPatch *patch = findPatch(patchId);
    return patch ? patch->getTesselatedPos(uv) : CVector::Null;
}

const CTileElement *CLandscape::getTileElement(const CPatchIdent &patchId, const CUV &uv) const
{
    const CPatch *patch = findPatch(patchId);
    return patch ? &patch->getTileElement(uv) : nullptr;
}

uint8 CLandscape::getLumel(const CPatchIdent &patchId, const CUV &uv) const
{
    const CPatch *patch = findPatch(patchId);
    return patch ? patch->sampleLumel(uv) : 255;
}

void CLandscape::appendTileLightInfluences(const CPatchIdent &patchId, const CUV &uv,
                                           std::vector<CPointLightInfluence> &lights) const
{
    if (const CPatch *patch = findPatch(patchId))
        patch->appendTileLightInfluences(uv, lights);
}

} // namespace KV3D
