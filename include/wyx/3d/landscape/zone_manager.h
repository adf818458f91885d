#pragma once

#include "wyx/3d/landscape/zone.h"
#include "wyx/3d/landscape/zone_search.h"
#include "wyx/misc/file/task_manager.h"

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

/// Reads one zone, found through the search paths, and filters its tile colours.
class CZoneLoadingTask : public KVMISC::IRunnablePos
{
public:
    CZoneLoadingTask(std::string zoneName, const CVector &position, bool monochrome, float factor);

    void run() override;
    std::string getName() const override { return "LoadZone(" + _ZoneName + ")"; }

    /// Any thread may ask.
    bool isDone() const { return _Done.load(std::memory_order_acquire); }
    /// Once done. Null when the file was missing or could not be read.
    std::unique_ptr<CZone> takeZone() { return std::move(_Zone); }

private:
    std::unique_ptr<CZone> load() const;

    std::string _ZoneName;
    bool _Monochrome;
    float _Factor;
    std::unique_ptr<CZone> _Zone;
    std::atomic<bool> _Done = false;
};

/// One change for the caller to make to its landscape.
struct CZoneManagerWork
{
    bool ZoneRemoved = false;
    uint16 IdZoneToRemove = 0;
    std::string NameZoneRemoved;

    bool ZoneAdded = false;
    /// Null when it could not be loaded. It is not tried again until it has left the area.
    std::unique_ptr<CZone> Zone;
    std::string NameZoneAdded;
};

/// Keeps the zones around a moving position loaded, reading them in the background. Positions are those of CZoneSearch.
class CZoneManager : public CZoneSearch
{
public:
    CZoneManager() = default;
    /// Cancels the loads that have not begun, and waits for one that has.
    ~CZoneManager();

    /// For the zones requested from now on. See CZone::setTileColor.
    void setZoneTileColor(bool monochrome, float factor);

    /// Picks one zone that has left the area or, when there is none, requests all that have entered it.
    void checkZonesAround(uint32 x, uint32 y, uint32 area, const std::vector<uint16> *filter = nullptr);
    /// Hands over a finished load or, failing that, the removal. False when there is neither.
    bool isLoadingDone(CZoneManagerWork &work);
    /// Those in the area that have not been handed over.
    uint32 countZonesToLoad() const;
    uint32 getNumZoneLoading() const { return static_cast<uint32>(_LoadingZones.size()); }
    /// A zone waits for `isLoadingDone` to hand its removal over.
    bool isRemovingZone() const { return _IdZoneToRemove.has_value(); }
    /// Kept for the caller: zone files are found by name through the search paths.
    void setZonePath(const std::string &path) { _ZonePath = path; }
    const std::string &getZonePath() const { return _ZonePath; }

    /// Forgets the zones that were handed over. No load may be pending.
    void clear();

private:
    struct CLoadingZone
    {
        uint16 ZoneId;
        std::unique_ptr<CZoneLoadingTask> Task;
    };

    void requestZone(uint16 zoneId);

    std::string _ZonePath;
    bool _ZoneTileColorMono = true;
    float _ZoneTileColorFactor = 1;
    /// The position and area for which _ZoneList was made.
    std::optional<std::array<uint32, 3>> _LastSearch;
    std::vector<uint16> _ZoneList;
    std::list<CLoadingZone> _LoadingZones;
    std::vector<uint16> _LoadedZones;
    std::optional<uint16> _IdZoneToRemove;
};

} // namespace KV3D
