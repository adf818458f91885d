/*
 * Keeps the set of loaded zones in step with a position, loading in background tasks and handing
 * over the results one at a time. checkZonesAround compares the wanted list with the loaded one,
 * and either marks one zone for removal or queues a task for each missing zone. The caller then
 * polls isLoadingDone, which delivers one finished load or the pending removal and updates the
 * loaded list. While a removal is pending, checkZonesAround does nothing, so the two have to be
 * called in turn.
 */
#include "wyx/3d/landscape/zone_manager.h"

#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"

#include <algorithm>
#include <exception>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

bool holds(const std::vector<uint16> &zoneIds, uint16 zoneId)
{
    return std::ranges::find(zoneIds, zoneId) != zoneIds.end();
}

} // namespace

CZoneLoadingTask::CZoneLoadingTask(std::string zoneName, const CVector &position, bool monochrome, float factor)
    // Written so that NaN gives 0 too, as a factor below 0 does.
    : _ZoneName(std::move(zoneName)), _Monochrome(monochrome), _Factor(factor > 0 ? factor : 0)
{
    Position = position;
}

// A load that throws is logged and still marked as done, with _Zone left empty; otherwise the
// manager would wait for it without end.
void CZoneLoadingTask::run()
{
    try
    {
        _Zone = load();
    }
    catch (const std::exception &error)
    {
        kvwarning("Can't load zone %s: %s", _ZoneName.c_str(), error.what());
    }
    // The owner may destroy the task as soon as it sees this.
    _Done.store(true, std::memory_order_release);
}

std::unique_ptr<CZone> CZoneLoadingTask::load() const
{
    const std::string path = CPath::lookup(_ZoneName, false, false, true);
    CIFile file;
    file.setAsyncLoading(true);
    file.setCacheFileOnOpen(true);
    if (!file.open(path.empty() ? _ZoneName : path))
        return nullptr;

    auto zone = std::make_unique<CZone>();
    zone->serial(file);
    zone->setTileColor(_Monochrome, _Factor);
    return zone;
}

CZoneManager::~CZoneManager()
{
    // A task that cannot be taken off the queue may be running, so it is waited for before its
    // memory goes with _LoadingZones.
    for (const CLoadingZone &loading : _LoadingZones)
        if (!loading.Task->isDone() && !CAsyncFileManager::getInstance().removeTask(loading.Task.get()))
            CAsyncFileManager::getInstance().waitForCurrentTask();
}

void CZoneManager::setZoneTileColor(bool monochrome, float factor)
{
    _ZoneTileColorMono = monochrome;
    _ZoneTileColorFactor = factor;
}

void CZoneManager::checkZonesAround(uint32 x, uint32 y, uint32 area, const std::vector<uint16> *filter)
{
    if (_IdZoneToRemove)
        return;
    if (const std::array search = {x, y, area}; std::exchange(_LastSearch, search) != search)
        getListZoneId(x, y, area, _ZoneList, filter);

    // One zone is marked at a time, and no new load is requested until no loaded zone is left
    // outside the wanted list.
    for (const uint16 zoneId : _LoadedZones)
        if (!holds(_ZoneList, zoneId))
        {
            _IdZoneToRemove = zoneId;
            return;
        }

    for (const uint16 zoneId : _ZoneList)
        if (!holds(_LoadedZones, zoneId) && std::ranges::count(_LoadingZones, zoneId, &CLoadingZone::ZoneId) == 0)
            requestZone(zoneId);
}

void CZoneManager::requestZone(uint16 zoneId)
{
    uint32 x = 0;
    uint32 y = 0;
    getZonePos(zoneId, x, y);
    // The list owns the task through a pointer, so the address given to the file manager stays
    // valid when the vector grows. y is converted before the minus sign because it is unsigned.
    _LoadingZones.push_back({zoneId, std::make_unique<CZoneLoadingTask>(getZoneName(zoneId), CVector(x, -float(y), 0),
                                                                        _ZoneTileColorMono, _ZoneTileColorFactor)});
    CAsyncFileManager::getInstance().addTask(_LoadingZones.back().Task.get());
}

bool CZoneManager::isLoadingDone(CZoneManagerWork &work)
{
    const auto done = std::ranges::find_if(_LoadingZones, [](const CLoadingZone &zone) { return zone.Task->isDone(); });
    if (done != _LoadingZones.end())
    {
        work = {.ZoneAdded = true, .Zone = done->Task->takeZone(), .NameZoneAdded = getZoneName(done->ZoneId)};
        // The zone is taken out later by the identifier of its place: one that names another place would stay.
        if (work.Zone && work.Zone->ZoneId != done->ZoneId)
        {
            kvwarning("Zone %s holds the zone of %s, and is left out", work.NameZoneAdded.c_str(),
                      getZoneName(work.Zone->ZoneId).c_str());
            work.Zone.reset();
        }
        // The zone counts as loaded even if its file failed or was left out. It would otherwise be
        // requested again by the next checkZonesAround.
        _LoadedZones.push_back(done->ZoneId);
        _LoadingZones.erase(done);
        return true;
    }

    // A removal is reported only when no finished load is waiting.
    if (!_IdZoneToRemove)
        return false;
    const uint16 zoneId = *std::exchange(_IdZoneToRemove, std::nullopt);
    work = {.ZoneRemoved = true, .IdZoneToRemove = zoneId, .NameZoneRemoved = getZoneName(zoneId)};
    std::erase(_LoadedZones, zoneId);
    return true;
}

uint32 CZoneManager::countZonesToLoad() const
{
    return std::ranges::count_if(_ZoneList, [this](uint16 zoneId) { return !holds(_LoadedZones, zoneId); });
}

void CZoneManager::clear()
{
    kvassertAs(_LoadingZones.empty(), "_LoadingZones.size() == 0");
    _LoadedZones.clear();
    _IdZoneToRemove.reset();
}

} // namespace KV3D
