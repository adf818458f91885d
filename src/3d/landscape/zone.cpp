// Building a zone, and editing its tiles.

#include "wyx/3d/landscape/zone.h"

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <iterator>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// A little below the largest sint16, so that rounding cannot push a point out of range.
constexpr float PackedHalfRange = 32760;

// A Bezier surface stays inside the hull of its control points, so a box around the points holds
// the whole surface. Centring it on a real point first keeps the result from depending on where a
// default box lies.
CAxisBox boxAround(const std::vector<CBezierControlNet> &nets)
{
    CAxisBox box;
    if (!nets.empty())
        box.setCenter(nets.front().Vertices[0]);
    for (const CBezierControlNet &net : nets)
        for (uint32 index = 0; index < CBezierControlNet::NumPoints; ++index)
            box.extend(net.point(index));
    return box;
}

uint16 filterColor(uint16 color, bool monochrome, float factor)
{
    float low = (color & 31) / 32.0f;
    float middle = ((color >> 5) & 63) / 64.0f;
    float high = (color >> 11) / 32.0f;
    if (monochrome)
        low = middle = high = 0.28f * low + 0.59f * middle + 0.13f * high;

    // The clamp at 0.99 keeps a channel inside its bits: 0.99 * 32 truncates to 31 and 0.99 * 64
    // to 63, where a full 1.0 would carry into the next channel. With factor 2, a low channel of
    // 20 becomes 1.25, is clamped and ends as 31.
    const auto scaled = [factor](float channel, float levels)
    { return truncateToInt(std::clamp(channel * factor, 0.0f, 0.99f) * levels); };
    return static_cast<uint16>(scaled(low, 32) | scaled(middle, 64) << 5 | scaled(high, 32) << 11);
}

} // namespace

CZone::CZone() = default;

CZone::~CZone()
{
    // A compiled zone must be taken out of its landscape before it is destroyed.
    kvassert(!Compiled);
}

void CZone::build(const CZoneInfo &info, uint32 numVertexMin)
{
    buildPatches(info, numVertexMin,
                 [](size_t count, const std::function<void(size_t)> &job)
                 {
                     for (size_t index = 0; index < count; ++index)
                         job(index);
                 });
}

// forEach must run the job once for each index and return only when the jobs are done: they refer
// to locals of buildPatches, and the steps after them read the finished patches.
void CZone::build(const CZoneInfo &info, const TForEach &forEach)
{
    buildPatches(info, 0, forEach);
}

void CZone::buildPatches(const CZoneInfo &info, uint32 numVertexMin, const TForEach &forEach)
{
    kvassert(!Compiled);
    if (Compiled)
        return;
    ZoneId = info.ZoneId;
    BorderVertices = info.BorderVertices;
    Patchs = std::vector<CPatch>(info.Patchs.size());
    PatchConnects.assign(info.Patchs.size(), {});

    std::vector<CBezierControlNet> nets;
    uint32 vertexCount = numVertexMin;
    for (size_t patch = 0; patch < Patchs.size(); ++patch)
    {
        const CPatchInfo &patchInfo = info.Patchs[patch];
        // The nets are gathered first because packing needs the bounds of the whole zone, which
        // are known only after the last patch.
        nets.push_back(patchInfo.Patch);

        CPatchLink &link = PatchConnects[patch];
        link.ErrorSize = patchInfo.ErrorSize;
        std::ranges::copy(patchInfo.BaseVertices, link.BaseVertices);
        std::ranges::copy(patchInfo.BindEdges, link.BindEdges);
        // The count is one more than the highest vertex number in use, and at least numVertexMin:
        // a highest number of 41 gives 42.
        vertexCount = std::max(vertexCount, std::ranges::max(link.BaseVertices) + 1u);
    }
    // Each job writes to its own patch alone, so the jobs may run in any order. buildPointLights
    // has to wait for them, as it renumbers the light influences found in the patches.
    forEach(Patchs.size(), [&](size_t patch) { Patchs[patch].buildSurface(info.Patchs[patch]); });
    NumVertices = static_cast<sint32>(vertexCount);
    packNets(nets);
    buildPointLights(info);
    resetClipState();
}

void CZone::build(uint16 zoneId, const std::vector<CPatchInfo> &patches,
                  const std::vector<CZoneBorderVertex> &borderVertices, uint32 numVertexMin)
{
    build(CZoneInfo{zoneId, patches, borderVertices}, numVertexMin);
}

void CZone::build(const CZone &other)
{
    kvassert(!Compiled);
    if (Compiled)
        return;
    ZoneId = other.ZoneId;
    // The packed nets are copied as they are, so the bias and scale they were packed with must
    // come along.
    ZoneBB = other.ZoneBB;
    PatchBias = other.PatchBias;
    PatchScale = other.PatchScale;
    NumVertices = other.NumVertices;
    BorderVertices = other.BorderVertices;
    Patchs = std::vector<CPatch>(other.Patchs);
    PatchConnects = other.PatchConnects;
    _PointLightArray = other._PointLightArray;
    resetClipState();
}

void CZone::build(CZone &&other)
{
    // The patches of a compiled zone are still in use by its landscape, so they are copied and the
    // source is left whole.
    if (other.Compiled)
    {
        build(std::as_const(other));
        return;
    }
    kvassert(!Compiled);
    if (Compiled)
        return;
    ZoneId = other.ZoneId;
    ZoneBB = other.ZoneBB;
    PatchBias = other.PatchBias;
    PatchScale = other.PatchScale;
    NumVertices = other.NumVertices;
    BorderVertices = std::move(other.BorderVertices);
    // Each patch takes only the record, as a copy does.
    Patchs =
        std::vector<CPatch>(std::make_move_iterator(other.Patchs.begin()), std::make_move_iterator(other.Patchs.end()));
    // The source keeps no patch records, rather than a row of emptied ones.
    other.Patchs.clear();
    PatchConnects = std::move(other.PatchConnects);
    _PointLightArray = std::move(other._PointLightArray);
    resetClipState();
}

void CZone::setZoneBB(const CAxisBox &box)
{
    ZoneBB = box;
    // The margin of 1 keeps the scale above zero even when the points all coincide. Half sizes of
    // 79, 39 and 9 become 80, 40 and 10, so the scale is 80 / 32760, and a point 79 from the
    // centre packs to about 32350. The three axes share this one scale.
    ZoneBB.setHalfSize(box.getHalfSize() + CVector(1, 1, 1));
    const CVector &halfSize = ZoneBB.getHalfSize();
    PatchScale = std::max({halfSize.x, halfSize.y, halfSize.z}) / PackedHalfRange;
    PatchBias = ZoneBB.getCenter();
}

void CZone::packNets(const std::vector<CBezierControlNet> &nets)
{
    // The box must be set first, since it decides the bias and scale used in the loop. The nets
    // have to be in the order of the patches.
    setZoneBB(boxAround(nets));
    for (size_t patch = 0; patch < Patchs.size(); ++patch)
        Patchs[patch].packNet(nets[patch], PatchBias, PatchScale);
}

void CZone::buildPointLights(const CZoneInfo &info)
{
    std::vector<uint32> remap;
    // Building the array sorts the lights, and `remap` gives the new index for each old one: with
    // remap {2, 0, 1}, an influence of light 0 becomes 2. This may run only once on a set of
    // patches, because a second pass would renumber the new indices.
    _PointLightArray.build(info.PointLights, remap);
    for (CPatch &patch : Patchs)
        for (CTileLightInfluence &influence : patch.TileLightInfluences)
            for (uint32 slot = 0; slot < influence.countLights(); ++slot)
            {
                uint8 &light = influence.Light[slot];
                kvassertAs(light < remap.size(), "tli.Light[l] < _PointLightArray.getPointLights().size()");
                // An influence that names a light the zone does not have is dropped, while the
                // rest of the zone is still built.
                if (light >= remap.size())
                    light = CTileLightInfluence::NoLight;
                // The low byte of a light sorted beyond 254 would name another light, or none.
                else if (remap[light] >= CTileLightInfluence::NoLight)
                    throw KVMISC::Exception("Point light %u of the zone is sorted to index %u, beyond the last usable "
                                            "one, 254",
                                            uint32{light}, remap[light]);
                else
                    light = static_cast<uint8>(remap[light]);
            }
}

void CZone::extractPatches(CZoneInfo &info) const
{
    info.ZoneId = ZoneId;
    extractPatches(info.Patchs, info.BorderVertices);
    // The lights come out in their sorted order, which is the one the influences of the extracted
    // patches refer to.
    info.PointLights = _PointLightArray.getPointLights();
}

void CZone::extractPatches(std::vector<CPatchInfo> &patches, std::vector<CZoneBorderVertex> &borderVertices) const
{
    patches.assign(Patchs.size(), {});
    for (size_t patch = 0; patch < Patchs.size(); ++patch)
    {
        CPatchInfo &info = patches[patch];
        // The net comes back in steps of PatchScale, so it can differ slightly from the one that
        // was packed.
        info.Patch = Patchs[patch].unpackNet(PatchBias, PatchScale);
        Patchs[patch].extractSurface(info);

        const CPatchLink &link = PatchConnects[patch];
        info.ErrorSize = link.ErrorSize;
        std::ranges::copy(link.BaseVertices, info.BaseVertices);
        std::ranges::copy(link.BindEdges, info.BindEdges);
    }
    borderVertices = BorderVertices;
}

void CZone::applyHeightField(const CLandscape &landscape)
{
    if (Patchs.empty())
        return;
    std::vector<CBezierControlNet> nets;
    for (const CPatch &patch : Patchs)
    {
        // The reference lasts only for this round, since the next emplace_back may move the nets.
        CBezierControlNet &net = nets.emplace_back(patch.unpackNet(PatchBias, PatchScale));
        for (uint32 index = 0; index < CBezierControlNet::NumPoints; ++index)
            net.point(index) += landscape.getHeightFieldDeltaZ(net.point(index).x, net.point(index).y);
    }
    // Moving points changes the box, and with it the bias and scale, so the nets are all unpacked
    // before and packed again together, even those that hardly moved.
    packNets(nets);
}

CPatch *CZone::getPatch(sint32 patch)
{
    return const_cast<CPatch *>(std::as_const(*this).getPatch(patch));
}

// An index out of range trips the assert and gives null, which getPatchConnect and copyTilesFlags
// rely on for their own range check.
const CPatch *CZone::getPatch(sint32 patch) const
{
    const bool exists = patch >= 0 && patch < getNumPatchs();
    kvassertAs(exists, "patch>=0 && patch<(sint)Patchs.size()");
    return exists ? &Patchs[patch] : nullptr;
}

const CPatchLink *CZone::getPatchConnect(sint32 patch) const
{
    // PatchConnects runs parallel to Patchs, so an index valid for one is valid for the other.
    return getPatch(patch) ? &PatchConnects[patch] : nullptr;
}

CBoundSphere CZone::getPatchBSphere(uint32 patch) const
{
    // Until a sphere has been stored for the patch, the caller gets a default one.
    return patch < _PatchBSpheres.size() ? _PatchBSpheres[patch] : CBoundSphere();
}

bool CZone::checkPatchNumber(sint32 numPatch) const
{
    kvassertAs(numPatch >= 0, "numPatch>=0");
    kvassertAs(numPatch < getNumPatchs(), "numPatch<getNumPatchs()");
    return numPatch >= 0 && numPatch < getNumPatchs();
}

void CZone::changePatchTextureAndColor(sint32 numPatch, const std::vector<CTileElement> *tiles,
                                       const std::vector<CTileColor> *colors)
{
    if (!checkPatchNumber(numPatch))
        return;
    CPatch &patch = Patchs[numPatch];
    // A null pointer leaves that part unchanged. Sizes must match because tiles and colours are
    // found by their place in the patch grid. The two are checked separately, so a misfit in one
    // does not hold back the other.
    const bool tilesFit = !tiles || tiles->size() == patch.Tiles.size();
    const bool colorsFit = !colors || colors->size() == patch.TileColors.size();
    kvassertAs(tilesFit, "Patchs[numPatch].Tiles.size() == tiles->size()");
    kvassertAs(colorsFit, "Patchs[numPatch].TileColors.size() == colors->size()");

    if (tiles && tilesFit)
        patch.Tiles = *tiles;
    if (colors && colorsFit)
        patch.TileColors = *colors;
    // Without render data the stored records are all there is to change, and Landscape is not
    // used.
    if (!patch.hasRenderData())
        return;

    // The scope must stay open around both steps, so that the old coordinates are gone and the new
    // ones in place before the update ends. The far images have the tiles and colours painted into
    // them and need repainting as well.
    const CLandscape::CUpdateScope update(*Landscape);
    patch.deleteTileUvs();
    patch.recreateTileUvs();
    patch.touchFarImages();
}

const std::vector<CTileElement> &CZone::getPatchTexture(sint32 numPatch) const
{
    checkPatchNumber(numPatch);
    // A reference cannot be null, so a bad number ends in the exception thrown by `at`; a negative
    // one converts to a huge index and does the same.
    return Patchs.at(numPatch).Tiles;
}

const std::vector<CTileColor> &CZone::getPatchColor(sint32 numPatch) const
{
    checkPatchNumber(numPatch);
    return Patchs.at(numPatch).TileColors;
}

void CZone::setTileColor(bool monochrome, float factor)
{
    kvassert(factor >= 0.0f);
    // Factor 1 would give back every colour unchanged, as even 63 / 64 lies below the clamp in
    // filterColor.
    if (!monochrome && factor == 1)
        return;
    // Only the stored colours change here; unlike changePatchTextureAndColor, this does not touch
    // the far images.
    for (CPatch &patch : Patchs)
        for (CTileColor &color : patch.TileColors)
            color.Color565 = filterColor(color.Color565, monochrome, factor);
}

void CZone::setTileColorsFromVegetableState(const CRGBA colors[4])
{
    for (CPatch &patch : Patchs)
        patch.setTileColorsFromVegetableState(colors);
}

void CZone::copyTilesFlags(sint32 destPatch, const CPatch *srcPatch)
{
    if (CPatch *patch = getPatch(destPatch))
        patch->copyTileFlagsFromPatch(srcPatch);
}

} // namespace KV3D
