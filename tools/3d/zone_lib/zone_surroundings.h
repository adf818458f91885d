#pragma once

#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/landscape/landscape.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// The ground around a zone that is to be lit. What is absent is only warned of; a damaged zone throws.
struct CZoneSurroundings
{
    CLandscape Landscape;
    /// In the order in which they were added.
    std::vector<uint32> ZoneIds;
    /// The zones around that were read, as found on disk.
    std::vector<std::string> DependencyPaths;

    CZoneSurroundings() { Landscape.init(); }

    /// Due before the first zone. A bank that cannot be read leaves the ground without its noise: false.
    bool loadTileBank(const std::string &path);
    /// `path` names the zone in an error.
    void addZone(const CZone &zone, const std::string &path);
    /// Reads the zone of that name from the directory of `litZonePath`, with the same extension.
    void loadDependency(const std::string &litZonePath, const std::string &zoneName);
    /// Due after the last zone. Throws EBadBind when the zones do not fit together.
    void finish();
};

/// Reads a group through the search paths. Null when there is no such file; a damaged one, or one that is there and
/// cannot be read, throws.
std::unique_ptr<CInstanceGroup> findInstanceGroup(const std::string &fileName);

} // namespace KV3D
