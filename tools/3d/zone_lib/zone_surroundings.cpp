/*
 * Gathers the landscape around a zone to be lit and reads instance groups. A neighbour is located
 * on disk by loadDependency, its path recorded, and its contents passed to addZone, which the
 * caller can also use directly for a zone it already holds. Landscape, ZoneIds and DependencyPaths
 * grow together over these calls, and finish then checks the whole.
 */
#include "zone_surroundings.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "zone_utility.h"

#include <utility>

using namespace KVMISC;

namespace KV3D
{

bool CZoneSurroundings::loadTileBank(const std::string &path)
{
    CIFile file;
    if (!file.open(path))
    {
        kvwarning("ERROR can't load tile bank %s\n", path.c_str());
        return false;
    }

    try
    {
        // Half a bank would be worse than none.
        CTileBank bank;
        file.serial(bank);
        // Moved in only once serial has returned, so an exception while reading leaves the
        // landscape's bank as it was.
        Landscape.TileBank = std::move(bank);
        Landscape.validateTileBanks();
        return true;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR error loading tile bank %s\n%s\n", path.c_str(), error.what());
        return false;
    }
}

void CZoneSurroundings::addZone(const CZone &zone, const std::string &path)
{
    try
    {
        // ZoneIds takes only what the landscape accepted.
        if (Landscape.addZone(zone))
            ZoneIds.push_back(zone.ZoneId);
    }
    catch (const Exception &error)
    {
        throw Exception(path + ": " + error.what());
    }
}

void CZoneSurroundings::loadDependency(const std::string &litZonePath, const std::string &zoneName)
{
    // With "world/12_AB.zone" and the name "12_AC" this gives "world/12_AC.zone".
    const std::string path = getDir(litZonePath) + zoneName + getExt(litZonePath);
    const std::optional<std::string> onDisk = CFile::findOnDisk(path);
    if (!onDisk)
    {
        kvwarning("ERROR can't load zone %s\n", path.c_str());
        return;
    }
    // Recorded before the read, so the path stays listed even when readRecord or addZone throws.
    DependencyPaths.push_back(*onDisk);

    CZone zone;
    readRecord(path, zone);
    addZone(zone, path);
}

void CZoneSurroundings::finish()
{
    Landscape.verifyBinds();
    Landscape.setLightingSwitch(false);
}

std::unique_ptr<CInstanceGroup> findInstanceGroup(const std::string &fileName)
{
    const std::string path = CPath::lookup(fileName, false, false);
    if (path.empty())
    {
        // Lighting without a group that is there would leave out its shadows and lamps unseen.
        if (const std::optional<std::string> unreadable = CPath::findUnreadable(fileName))
            throw Exception("Can't read the instance group %s", unreadable->c_str());
        return nullptr;
    }

    auto group = std::make_unique<CInstanceGroup>();
    readRecord(path, *group);
    return group;
}

} // namespace KV3D
