/*
 * Streams the zones of a landscape in and out around a position, loads its tile banks and passes
 * settings to the landscape model it creates in a scene. The zone manager is told the wanted area
 * with checkZonesAround and hands back finished work through isLoadingDone; the landscape gains or
 * loses zones when that work is taken up here. refreshZonesAround takes one piece of work and
 * returns, so it has to be called again and again, while loadAllZonesAround and
 * refreshAllZonesAround wait until nothing is loading or due for removal.
 */
#include "wyx/3d/user/landscape_user.h"

#include "wyx/3d/landscape/bad_bind.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/tile/far_tile_bank.h"
#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/runtime/progress_callback.h"

#include <algorithm>
#include <limits>

namespace KV3D
{

using KVMISC::CHTimer;
using KVMISC::CHTimerScope;
using KVMISC::CRGBA;

namespace
{

// Split the measured time into settings, loading and lighting. constinit guarantees that they are
// initialized at compile time, before a constructor elsewhere could use one.
constinit CHTimer UILandscapeTimer("KV3D_UI_Landscape");
constinit CHTimer LoadLandscapeTimer("KV3D_Load_Landscape");
constinit CHTimer LightingTimer("KV3D_Render_Landscape_updateLightingAll");

// Cuts at the first dot: 12_AB.zone gives 12_AB and a.b.c gives a. Without a dot find returns
// npos, and substr then keeps the whole name.
std::string withoutExtension(const std::string &fileName)
{
    return fileName.substr(0, fileName.find('.'));
}

template <class TBank>
void readBank(const std::string &fileName, TBank &bank)
{
    KVMISC::CIFile file(KVMISC::CPath::lookup(fileName));
    bank.serial(file);
}

/// Truncates toward zero to 64 bits and keeps the low 32, so that a negative value wraps; a value beyond 64 bits
/// saturates and NaN gives 0, where a cast would be undefined.
uint32 toZoneCoordinate(float value)
{
    // 2 to the power 63, the first value above the sint64 range, and exactly representable as a
    // float.
    constexpr float limit = 0x1p63f;
    // 3.7 gives 3, -3.7 gives -3 and so 4294967293, and 5e9 keeps its low 32 bits, 705032704. NaN
    // fails both comparisons and, not being above 0 either, ends as 0 like a value of -2^63 or
    // less.
    if (value > -limit && value < limit)
        return uint32(sint64(value));
    return value > 0 ? std::numeric_limits<uint32>::max() : 0;
}

} // namespace

uint32 CLandscapeUser::toZoneX(const CVector &position)
{
    return toZoneCoordinate(position.x);
}

// Zone rows count up as y goes down: y = -480 gives 480, while y = 480 wraps to 4294966816.
uint32 CLandscapeUser::toZoneY(const CVector &position)
{
    return toZoneCoordinate(-position.y);
}

uint32 CLandscapeUser::toZoneRadius(float radius)
{
    return toZoneCoordinate(radius);
}

// The model is made by the scene and handed back to it in the destructor, so the scene must
// outlive this object.
CLandscapeUser::CLandscapeUser(CScene *scene) : _Scene(scene)
{
    kvassertAs(scene, "scene");
    _Model = scene->createModel<CLandscapeModel>(LandscapeModelId);
}

// The zones go first because the landscape lives inside the model. removeAllZones also waits for
// running loads, so deletion can take a while.
CLandscapeUser::~CLandscapeUser()
{
    removeAllZones();
    _Scene->deleteModel(_Model);
}

CLandscape &CLandscapeUser::getLandscape()
{
    return _Model->Landscape;
}

void CLandscapeUser::setZonePath(const std::string &zonePath)
{
    const CHTimerScope timer(UILandscapeTimer);
    _ZoneManager.setZonePath(zonePath);
}

void CLandscapeUser::loadBankFiles(const std::string &tileBankFile, const std::string &farBankFile)
{
    const CHTimerScope timer(LoadLandscapeTimer);
    CLandscape &landscape = getLandscape();
    // Done while the old bank is still there, since the tiles in use belong to it.
    landscape.releaseAllTiles();

    // Both banks are read whole before either replaces the landscape's.
    CTileBank tileBank;
    readBank(tileBankFile, tileBank);
    tileBank.normalizeAllPaths();
    tileBank.convertBitmapsToDds();
    tileBank.markAllTilesInUse();
    tileBank.setAbsolutePath("");
    CFarTileBank farBank;
    readBank(farBankFile, farBank);

    landscape.TileBank = std::move(tileBank);
    landscape.FarTileBank = std::move(farBank);
}

// Works on the banks that loadBankFiles installed, so it comes after it. Mismatched banks bring a
// warning, and the flush goes on regardless.
void CLandscapeUser::flushTiles(KVMISC::IProgressCallback &progress)
{
    CLandscape &landscape = getLandscape();
    CTileBank &bank = landscape.TileBank;
    for (sint32 set = 0; set < bank.getTileSetCount(); ++set)
        bank.getTileSet(set).loadTileVegetableDesc();
    if (!landscape.validateTileBanks())
        kvwarning("You need to recompute bank.farbank for the far textures");

    // Counts slots rather than existing tiles, because flush counts a slot with a negative index
    // too. The loops below have to visit the same slots, or progress would not match.
    uint32 total = 0;
    for (sint32 set = 0; set < bank.getTileSetCount(); ++set)
        total += uint32(bank.getTileSet(set).getTiles128().size() + bank.getTileSet(set).getTiles256().size()) +
                 CTileSet::count;

    IDriver *driver = _Scene->getDriver();
    uint32 done = 0;
    // Reports before it counts, so progress starts at 0 and ends one step short of 1: 49 / 50 for
    // 50 slots. It runs exactly total times, so with no tile set there is no division by zero. A
    // negative index is counted but not flushed.
    const auto flush = [&](sint32 tile)
    {
        progress.progress(float(done) / float(total));
        ++done;
        if (tile >= 0)
            landscape.flushTiles(driver, uint32(tile), 1);
    };
    for (sint32 set = 0; set < bank.getTileSetCount(); ++set)
    {
        const CTileSet &tileSet = bank.getTileSet(set);
        for (const sint32 tile : tileSet.getTiles128())
            flush(tile);
        for (const sint32 tile : tileSet.getTiles256())
            flush(tile);
        for (uint32 transition = 0; transition < CTileSet::count; ++transition)
            flush(tileSet.getTransitionTile(CTileSet::TTransition(transition)));
    }
}

void CLandscapeUser::appendSuffixToTileFiles(const std::string &suffix)
{
    const CHTimerScope timer(LightingTimer);
    getLandscape().TileBank.appendSuffixToTileFiles(suffix);
}

void CLandscapeUser::appendSuffixToVegetableDescFiles(const std::string &suffix)
{
    const CHTimerScope timer(LightingTimer);
    getLandscape().TileBank.appendSuffixToVegetableDescFiles(suffix);
}

// Returns the zone's name without extension, or an empty string if its load failed. The caller
// passes checkBinds as false when neighbours are still to come and the binds are checked together
// afterwards.
std::string CLandscapeUser::addLoadedZone(CZoneManagerWork &work, bool checkBinds)
{
    if (!work.Zone)
        return {};
    CLandscape &landscape = getLandscape();
    landscape.addZone(*work.Zone);
    if (checkBinds)
    {
        try
        {
            landscape.verifyBinds(work.Zone->ZoneId);
        }
        catch (const EBadBind &error)
        {
            // The zone stays in the landscape after a bind error, and where the assertion lets the
            // program go on, its name is returned as usual.
            kvwarning("Bind error : %s", error.what());
            kvassertMessage(false, "Zone Data Bind Error. Please send a report. You may continue but it should crash!");
        }
    }
    // The bind check above still reads the zone's id, so the zone can be freed only now.
    work.Zone.reset();
    return withoutExtension(work.NameZoneAdded);
}

// Blocks until the whole area is loaded. Zones outside it are removed on the way, without being
// listed.
void CLandscapeUser::loadAllZonesAround(const CVector &position, float radius, std::vector<std::string> &zonesAdded)
{
    const CHTimerScope timer(LoadLandscapeTimer);
    zonesAdded.clear();
    const uint32 x = toZoneX(position);
    const uint32 y = toZoneY(position);
    const auto area = toZoneRadius(radius);
    // Asks for the first loads; without it the loop could find nothing in progress and end at
    // once.
    _ZoneManager.checkZonesAround(x, y, area);
    // The manager starts no load while a zone that is no longer around waits to be taken out.
    while (_ZoneManager.getNumZoneLoading() > 0 || _ZoneManager.isRemovingZone())
    {
        CZoneManagerWork work;
        if (_ZoneManager.isLoadingDone(work))
        {
            // One piece of work can carry a removal and an addition, so both are tested.
            if (work.ZoneRemoved)
                getLandscape().removeZone(work.IdZoneToRemove);
            if (work.ZoneAdded)
            {
                if (!work.Zone)
                    kvwarning("Can't load zone %s", work.NameZoneAdded.c_str());
                else
                    zonesAdded.push_back(addLoadedZone(work, false));
            }
        }
        else
            KVMISC::sleepMilliseconds(1);
        // Asked again after each pass, as loads held back by a waiting removal can start now.
        _ZoneManager.checkZonesAround(x, y, area);
    }
    // Checked once for all, when the neighbours that the zones bind to are there. A bind error
    // would not be caught here but go to the caller, unlike in addLoadedZone.
    getLandscape().verifyBinds();
}

void CLandscapeUser::loadAllZonesAround(const CVector &position, float radius)
{
    std::vector<std::string> zonesAdded;
    loadAllZonesAround(position, radius, zonesAdded);
}

// Takes up at most one piece of finished work, then asks for the area around the new position.
// Empty strings mean no change; zoneAdded stays empty for a failed load too.
void CLandscapeUser::refreshZonesAround(const CVector &position, float radius, std::string &zoneAdded,
                                        std::string &zoneRemoved, const std::vector<uint16> *validZoneIds)
{
    const CHTimerScope timer(LoadLandscapeTimer);
    zoneAdded.clear();
    zoneRemoved.clear();
    if (CZoneManagerWork work; _ZoneManager.isLoadingDone(work))
    {
        if (work.ZoneAdded)
            zoneAdded = addLoadedZone(work, true);
        if (work.ZoneRemoved)
        {
            getLandscape().removeZone(work.IdZoneToRemove);
            zoneRemoved = withoutExtension(work.NameZoneRemoved);
        }
    }
    _ZoneManager.checkZonesAround(toZoneX(position), toZoneY(position), toZoneRadius(radius), validZoneIds);
}

void CLandscapeUser::refreshZonesAround(const CVector &position, float radius)
{
    std::string zoneAdded;
    std::string zoneRemoved;
    refreshZonesAround(position, radius, zoneAdded, zoneRemoved);
}

void CLandscapeUser::refreshAllZonesAround(const CVector &position, float radius, std::vector<std::string> &zonesAdded,
                                           std::vector<std::string> &zonesRemoved, KVMISC::IProgressCallback &progress,
                                           const std::vector<uint16> *validZoneIds)
{
    const CHTimerScope timer(LoadLandscapeTimer);
    zonesAdded.clear();
    zonesRemoved.clear();
    const uint32 x = toZoneX(position);
    const uint32 y = toZoneY(position);
    const auto area = toZoneRadius(radius);
    // The first change may be of a zone that finished loading before this call; it is listed all the same.
    const auto refreshOnce = [&]
    {
        std::string zoneAdded;
        std::string zoneRemoved;
        refreshZonesAround(position, radius, zoneAdded, zoneRemoved);
        if (!zoneAdded.empty())
            zonesAdded.push_back(zoneAdded);
        if (!zoneRemoved.empty())
            zonesRemoved.push_back(zoneRemoved);
    };
    _ZoneManager.checkZonesAround(x, y, area, validZoneIds);
    refreshOnce();

    // The base for progress, taken once the first request has been made. With 8 zones to load at
    // the start and 6 left, progress reports 0.25.
    const uint32 start = _ZoneManager.countZonesToLoad();
    while (_ZoneManager.getNumZoneLoading() > 0 || _ZoneManager.isRemovingZone())
    {
        // The start is zero when there are only removals to wait for, and cannot be divided by.
        if (start != 0)
            progress.progress(float(start - _ZoneManager.countZonesToLoad()) / float(start));
        refreshOnce();
        _ZoneManager.checkZonesAround(x, y, area);
        // Sleeping 0 ms offers the processor to other threads without a fixed wait; with removals
        // alone left, the loop goes straight on.
        if (_ZoneManager.getNumZoneLoading() > 0)
            KVMISC::sleepMilliseconds(0);
    }
}

// emplace_back adds an empty name that buildZoneName fills in place, without a copy.
void CLandscapeUser::getAllZoneLoaded(std::vector<std::string> &zoneNames) const
{
    zoneNames.clear();
    std::vector<uint16> zoneIds;
    _Model->Landscape.getLoadedZoneIds(zoneIds);
    for (const uint16 zoneId : zoneIds)
        CLandscape::buildZoneName(zoneId, zoneNames.emplace_back());
}

void CLandscapeUser::refreshAllPatchTiles()
{
    getLandscape().refreshAllTileUvs();
}

// Waits for running loads first, so that none can deliver a zone after the clear. Zones that
// arrive meanwhile are dropped with their work item instead of being added.
void CLandscapeUser::removeAllZones()
{
    const CHTimerScope timer(LoadLandscapeTimer);
    while (_ZoneManager.getNumZoneLoading() > 0)
    {
        CZoneManagerWork work;
        if (!_ZoneManager.isLoadingDone(work))
        {
            KVMISC::sleepMilliseconds(1);
            continue;
        }
        if (work.ZoneAdded && !work.Zone)
            kvwarning("Can't load zone %s", work.NameZoneAdded.c_str());
        if (work.ZoneRemoved)
            getLandscape().removeZone(work.IdZoneToRemove);
    }
    // Both are cleared so that they agree: a manager that still listed the zones as loaded would
    // have no reason to load them again.
    getLandscape().clear();
    _ZoneManager.clear();
}

void CLandscapeUser::buildStaticLightTable(CRGBA diffuse, CRGBA ambient, float multiply)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().buildStaticLightTable(diffuse, ambient, multiply);
}

void CLandscapeUser::setPointLightDiffuseColor(CRGBA color)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setPointLightMaterialColor(color);
}

CRGBA CLandscapeUser::getPointLightDiffuseColor() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getPointLightMaterialColor();
}

void CLandscapeUser::setUpdateLightingFrequency(float frequency)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setUpdateLightingFrequency(frequency);
}

void CLandscapeUser::updateLightingAll()
{
    const CHTimerScope timer(LightingTimer);
    getLandscape().updateLightingAll();
}

// Set on the model rather than the landscape; pass 3 is called the additive pass there.
void CLandscapeUser::setTilePass3Enabled(bool on)
{
    const CHTimerScope timer(UILandscapeTimer);
    _Model->setAdditivePassEnabled(on);
}

bool CLandscapeUser::isTilePass3Enabled() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->getAdditivePassEnabled();
}

void CLandscapeUser::setThreshold(float threshold)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setTessellationThreshold(threshold);
}

float CLandscapeUser::getThreshold() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getTessellationThreshold();
}

void CLandscapeUser::setTileNear(float distance)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setTileNearDistance(distance);
}

float CLandscapeUser::getTileNear() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getTileNearDistance();
}

void CLandscapeUser::setTileMaxSubdivision(uint32 subdivision)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setTileMaxSubdivision(subdivision);
}

uint32 CLandscapeUser::getTileMaxSubdivision() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getTileMaxSubdivision();
}

void CLandscapeUser::setZoneTileColor(bool monochrome, float factor)
{
    _ZoneManager.setZoneTileColor(monochrome, factor);
}

// Uses the same coordinates as the refresh calls, so y is negated here as well.
std::string CLandscapeUser::getZoneName(const CVector &position) const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _ZoneManager.getZoneName(toZoneX(position), toZoneY(position), 0, 0).first;
}

void CLandscapeUser::show()
{
    _Model->show();
}

void CLandscapeUser::hide()
{
    _Model->hide();
}

void CLandscapeUser::setRefineCenterAuto(bool on)
{
    _Model->setRefineCenterAuto(on);
}

bool CLandscapeUser::getRefineCenterAuto() const
{
    return _Model->getRefineCenterAuto();
}

void CLandscapeUser::setRefineCenterUser(const CVector &center)
{
    _Model->setRefineCenterUser(center);
}

CVector CLandscapeUser::getRefineCenterUser() const
{
    return _Model->getRefineCenterUser();
}

CVector CLandscapeUser::getHeightFieldDeltaZ(float x, float y) const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getHeightFieldDeltaZ(x, y);
}

void CLandscapeUser::setHeightField(const CHeightMap &heightMap)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setHeightField(heightMap);
}

void CLandscapeUser::enableVegetable(bool on)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().enableVegetable(on);
}

void CLandscapeUser::loadVegetableTexture(const std::string &fileName)
{
    const CHTimerScope timer(LoadLandscapeTimer);
    getLandscape().loadVegetableTexture(fileName);
}

void CLandscapeUser::setupVegetableLighting(CRGBA ambient, CRGBA diffuse, const CVector &direction)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setVegetableParams(ambient, diffuse, direction);
}

void CLandscapeUser::setVegetableWind(const CVector &direction, float frequency, float power, float bendStart)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setVegetableWind(direction, frequency, power, bendStart);
}

void CLandscapeUser::setVegetableTime(float time)
{
    const CHTimerScope timer(UILandscapeTimer);
    // Negative time becomes 0, and so does NaN, because it fails the comparison.
    getLandscape().setVegetableTime(time > 0 ? time : 0);
}

void CLandscapeUser::setVegetableFactor(float factor)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setVegetableDensity(factor);
}

float CLandscapeUser::getVegetableFactor() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getVegetableDensity();
}

void CLandscapeUser::setVegetableDynamicLightColor(CRGBA color)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setDLMVegetableColor(color);
}

CRGBA CLandscapeUser::getVegetableDynamicLightColor() const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.getDLMVegetableColor();
}

void CLandscapeUser::setShadowReceiving(bool on)
{
    _Model->enableReceiveShadowMap(on);
}

bool CLandscapeUser::isShadowReceiving() const
{
    // Read back from the state flag of the model; no copy is kept here that could differ.
    return _Model->getStateFlag(CTransform::IsReceivingShadowMap);
}

void CLandscapeUser::addTileCallback(ITileCallback *callback)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().addTileCallback(callback);
}

void CLandscapeUser::removeTileCallback(ITileCallback *callback)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().removeTileCallback(callback);
}

bool CLandscapeUser::isTileCallback(ITileCallback *callback) const
{
    const CHTimerScope timer(UILandscapeTimer);
    return _Model->Landscape.isTileCallback(callback);
}

void CLandscapeUser::setDepthTestFunction(CMaterial::TZFunc function)
{
    const CHTimerScope timer(UILandscapeTimer);
    getLandscape().setDepthFunction(function);
}

// The zone still belongs to the landscape. A refresh or removeAllZones can take it out, so the
// pointer must not be kept across them.
CZone *CLandscapeUser::getZone(uint16 zoneId)
{
    const CHTimerScope timer(UILandscapeTimer);
    return getLandscape().findZone(zoneId);
}

float CLandscapeUser::getSegmentCollision(const CVector &start, const CVector &end)
{
    const CHTimerScope timer(UILandscapeTimer);
    return getLandscape().getSegmentCollision(start, end);
}

} // namespace KV3D
