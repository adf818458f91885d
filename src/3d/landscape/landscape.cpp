// The landscape's zones and settings.

#include "wyx/3d/landscape/landscape.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/landscape/texture_dlm.h"
#include "wyx/3d/landscape/zone_search.h"
#include "wyx/3d/shadow/shadow_poly_receiver.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr uint32 PatchGridSize = 128;
constexpr float PatchGridCellSize = 16;

constexpr float PriorityStep = 0.0625f;
constexpr uint32 PriorityEntries = 2048;
constexpr float PriorityWrapFraction = 0.7f;
constexpr uint32 SplitDirections = 16;
constexpr uint32 MaxTileSubdivision = 4;

/// Holds the boxes of all the zone's patches, whatever rounding did to them.
CAxisBox eraseBoxOf(const CZone &zone)
{
    CAxisBox box = zone.ZoneBB;
    box.setHalfSize(box.getHalfSize() * 1.1f);
    return box;
}

} // namespace

CLandscape::CLandscape()
    : _ShadowReceiver(std::make_unique<CShadowPolyReceiver>()),
      _VegetableManager(std::make_unique<CVegetableManager>(MaxUnlitVegetableVertices, MaxLightedVegetableVertices))
{
    buildStaticLightTable(CRGBA::White, CRGBA::Black, 1);
}

// Only a landscape that follows an eye files its faces, so only such a one fills the half megabyte of the lists.
void CLandscape::refineStepwise()
{
    kvassertAs(_Zones.empty(), "_Zones.empty()");
    if (!_Zones.empty())
        return;
    _RefinesStepwise = true;
    _SplitPriorityList.init(PriorityStep, PriorityEntries, PriorityWrapFraction, SplitDirections);
    _MergePriorityList.init(PriorityStep, PriorityEntries, PriorityWrapFraction, 0);
}

CLandscape::~CLandscape()
{
    if (!_HasRenderData)
        discardZones();
    clear();
}

/// Merging the faces back one by one takes as long as splitting them did. Without render data they hold nothing but
/// memory of the allocators, which can go in one piece.
void CLandscape::discardZones()
{
    forEachPatch(&CPatch::abandon);
    for (const auto &[zoneId, zone] : _Zones)
        zone->Compiled = false;
    _Zones.clear();
    _SplitPriorityList.discard();
    _MergePriorityList.discard();
    _NewFaces.unlink();
    _TessFaceAllocator.discard();
    _TessFaceRenderAllocator.discard();
    _TessVertexAllocator.discard();
}

void CLandscape::init()
{
    initMaterials();
    _PatchGrid.create(PatchGridSize, PatchGridCellSize);
    for (const auto &[zoneId, zone] : _Zones)
        addToPatchGrid(*zone);
}

bool CLandscape::addZone(const CZone &zone)
{
    if (_Zones.contains(zone.ZoneId))
        return false;
    zone.checkBindsAgainst(_Zones);

    const CUpdateScope update(*this);
    CZone &added = _ZoneStorage[zone.ZoneId];
    added.build(zone);
    settleAddedZone(added);
    return true;
}

bool CLandscape::addZone(CZone &&zone)
{
    if (_Zones.contains(zone.ZoneId))
        return false;
    zone.checkBindsAgainst(_Zones);

    const CUpdateScope update(*this);
    CZone &added = _ZoneStorage[zone.ZoneId];
    added.build(std::move(zone));
    settleAddedZone(added);
    return true;
}

void CLandscape::settleAddedZone(CZone &zone)
{
    if (const CScene *scene = OwnerModel ? OwnerModel->getOwnerScene() : nullptr)
    {
        zone.getPointLightArray().initAnimatedLightIndex(*scene);
        zone.getPointLightArray().setPointLightFactor(*scene);
    }
    zone.applyHeightField(*this);
    zone.compile(this, _Zones);
    addToPatchGrid(zone);
    ++_ZoneChanges;
    // The new patches have moved the corners that they share.
    requestRefill();
}

bool CLandscape::removeZone(uint16 zoneId)
{
    CZone *zone = findZone(zoneId);
    if (!zone)
        return false;

    const CUpdateScope update(*this);
    removeFromPatchGrid(*zone);
    zone->release(_Zones);
    _ZoneStorage.erase(zoneId);
    ++_ZoneChanges;
    return true;
}

void CLandscape::clear()
{
    // Out of view, the zones that are rebound on the way ask nothing of the driver, which may be gone.
    forEachPatch(&CPatch::resetRenderFarAndDeleteVBFV);
    while (!_Zones.empty())
        removeZone(_Zones.begin()->first);
    releaseAllTiles();

    std::ranges::for_each(_VBAllocators, &CLandscapeVBAllocator::clear);
    _FarRenderPasses.clear();
    _ULFarTextureCursor = 0;
    _Driver = nullptr;
    _VertexProgramOn = _VegetableDriverOk = false;
}

void CLandscape::addToPatchGrid(CZone &zone)
{
    const CAxisBox zoneBBForErase = eraseBoxOf(zone);
    for (CPatch &patch : zone.Patchs)
    {
        const CAxisBox bb = patch.buildBBox();
        kvassert(zoneBBForErase.include(bb));
        _PatchGrid.insert(bb.getMin(), bb.getMax(), {{zone.ZoneId, patch.PatchId}, &patch});
    }
}

void CLandscape::removeFromPatchGrid(const CZone &zone)
{
    const CAxisBox box = eraseBoxOf(zone);
    _PatchGrid.select(box.getMin(), box.getMax());
    sint32 removed = 0;
    for (auto entry = _PatchGrid.begin(); entry != _PatchGrid.end();)
    {
        const bool ofZone = entry->ZoneId == zone.ZoneId;
        removed += ofZone;
        entry = ofZone ? _PatchGrid.erase(entry) : std::next(entry);
    }
    kvassertAs(removed == zone.getNumPatchs(), "nPatchRemoved==zone->getNumPatchs()");
}

void CLandscape::getLoadedZoneIds(std::vector<uint16> &zoneIds) const
{
    zoneIds.clear();
    for (const auto &[zoneId, zone] : _Zones)
        zoneIds.push_back(zoneId);
}

CZone *CLandscape::findZone(uint16 zoneId)
{
    const auto found = _Zones.find(zoneId);
    return found == _Zones.end() ? nullptr : found->second;
}

const CZone *CLandscape::findZone(uint16 zoneId) const
{
    return const_cast<CLandscape *>(this)->findZone(zoneId);
}

void CLandscape::buildZoneName(uint16 zoneId, std::string &name)
{
    name = formatZoneName(zoneId & 255, zoneId >> 8);
}

void CLandscape::appendBadBinds(const CZone &zone, std::vector<CPatchIdent> &errors) const
{
    for (sint32 patch = 0; patch < zone.getNumPatchs(); ++patch)
        for (uint32 edge = 0; edge < 4; ++edge)
        {
            const CPatchInfo::CBindInfo &bind = zone.PatchConnects[patch].BindEdges[edge];
            const CZone *neighbor = bind.NPatchs == 1 ? findZone(bind.ZoneId) : nullptr;
            if (!neighbor)
                continue;
            const CPatchInfo::CBindInfo &back = neighbor->PatchConnects[bind.Next[0]].BindEdges[bind.Edge[0]];
            if (back.NPatchs != 1 || back.Next[0] != patch || back.Edge[0] != edge)
                errors.push_back({zone.ZoneId, static_cast<uint16>(patch)});
        }
}

void CLandscape::verifyBinds() const
{
    std::vector<CPatchIdent> errors;
    for (const auto &[zoneId, zone] : _Zones)
        appendBadBinds(*zone, errors);
    if (!errors.empty())
        throw EBadBind(std::move(errors));
}

void CLandscape::verifyBinds(uint16 zoneId) const
{
    std::vector<CPatchIdent> errors;
    if (const CZone *zone = findZone(zoneId))
        appendBadBinds(*zone, errors);
    if (!errors.empty())
        throw EBadBind(std::move(errors));
}

void CLandscape::setTessellationThreshold(float threshold)
{
    // Written so that NaN gives 0 too: the test below would never find it unchanged.
    threshold = threshold > 0 ? threshold : 0;
    if (threshold == _RefineThreshold)
        return;
    _RefineThreshold = threshold;
    _RefineAllNext = _VPThresholdChanged = true;
}

void CLandscape::setTileNearDistance(float distance)
{
    distance = distance > _FarFadeWidth ? distance : _FarFadeWidth;
    if (distance == _TileNearDistance)
        return;
    _TileNearDistance = distance;
    forEachPatch(&CPatch::resetRenderFarAndDeleteVBFV);
    _RefineAllNext = true;
}

void CLandscape::setTileMaxSubdivision(uint32 tileDiv)
{
    kvassertAs(tileDiv <= MaxTileSubdivision, "tileDiv<=4");
    // Each level more doubles the faces near the eye, until the faces' packed coordinates run out.
    tileDiv = std::min(tileDiv, MaxTileSubdivision);
    if (tileDiv == _TileMaxSubdivision)
        return;
    _TileMaxSubdivision = tileDiv;

    const CUpdateScope update(*this, _LastRefineCenter);
    for (const auto &[zoneId, zone] : _Zones)
        zone->forceMergeAtTileLevel();
}

void CLandscape::clearPointLights()
{
    // The plants point at the lights.
    regrowVegetation();
    for (const auto &[zoneId, zone] : _Zones)
    {
        for (CPatch &patch : zone->Patchs)
            patch.clearTileLightInfluences();
        zone->getPointLightArray().clear();
    }
}

void CLandscape::bindPointLightsToScene(CScene &scene)
{
    for (const auto &[zoneId, zone] : _Zones)
        zone->getPointLightArray().initAnimatedLightIndex(scene);
}

void CLandscape::updatePointLightFactors(const CScene &scene)
{
    for (const auto &[zoneId, zone] : _Zones)
        zone->getPointLightArray().setPointLightFactor(scene);
}

void CLandscape::setTileColorsFromVegetableState(const CRGBA colors[4])
{
    for (const auto &[zoneId, zone] : _Zones)
        zone->setTileColorsFromVegetableState(colors);
}

} // namespace KV3D
