/*
 * Reduces each zone to its box, its patches and their free edges, and shares the outcome through a
 * cache keyed by file name, so that overlapping blocks of neighbours do not read a file
 * repeatedly.
 */
#include "zone_outlines.h"

#include "3d/zone_lib/zone_utility.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"

namespace KV3D
{

namespace
{

/// Several rows of the widest world.
constexpr size_t MaxCachedZones = 4096;

CZoneOutline readOutline(const std::string &path, const std::string &name)
{
    CZone zone;
    KVMISC::readRecord(path, zone);
    CZoneInfo info;
    zone.extractPatches(info);

    CZoneOutline outline{name, path, zone.ZoneBB};
    for (const CPatchInfo &patch : info.Patchs)
    {
        outline.Patches.push_back({patch.Patch});
        // An edge bound to no patch counts as free, even where the zone has no neighbour.
        for (uint32 edge = 0; edge < 4; ++edge)
            outline.Patches.back().EdgeIsFree[edge] = patch.BindEdges[edge].NPatchs == 0;
    }
    return outline;
}

} // namespace

std::shared_ptr<const CZoneOutline> CZoneOutlineCache::loadZoneAt(uint16 x, uint16 y, const std::string &extension)
{
    const std::string name = getZoneNameByCoord(x, y);
    // A null entry is a hit too, so an absent zone is not searched for again.
    if (const auto cached = _ByFileName.find(name + extension); cached != _ByFileName.end())
        return cached->second;

    const std::string path = KVMISC::CPath::lookup(name + extension, false, false, false);
    const auto outline = path.empty() ? nullptr : std::make_shared<const CZoneOutline>(readOutline(path, name));
    // Clearing is harmless to callers, whose shared pointers keep their outlines alive.
    if (_ByFileName.size() >= MaxCachedZones)
        _ByFileName.clear();
    return _ByFileName[name + extension] = outline;
}

} // namespace KV3D
