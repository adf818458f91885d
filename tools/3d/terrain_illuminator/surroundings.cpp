/*
 * Gathers what stands on and around a zone before it is lit: the zone, its tile bank, the
 * neighbouring zones and the instance groups of all of them. load runs the steps in order, and the
 * groups collect in Groups, tagged with the role they were loaded for. Many problems with
 * secondary files do not stop the run: they are logged, and some are also remembered in
 * FilesAreMissing or MetDamagedFile.
 */
#include "surroundings.h"

#include "3d/zone_lib/continent_sheet.h"
#include "3d/zone_lib/zone_utility.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdio>

using namespace KVMISC;

namespace KV3D
{

namespace
{

bool containsNoCase(const std::vector<std::string> &names, const std::string &name)
{
    return std::ranges::any_of(names, [&](const std::string &other) { return equalsNoCase(other, name); });
}

} // namespace

void CSurroundings::load(const std::string &zonePath, const CIlluminatorParameters &parameters,
                         const std::function<void(const CZone &)> &onZoneRead)
{
    CZone zone;
    readRecord(zonePath, zone);
    // The caller gets the zone as it was read, before any group, tile bank or neighbour is loaded.
    onZoneRead(zone);

    if (const std::string name = getName(zonePath) + ".ig"; !loadGroup(name, TRole::Own))
        std::fprintf(stderr, "Warning: can't load instance group %s\n", name.c_str());
    findTileBank(parameters.BankName);
    addZone(zone, zonePath);

    if (parameters.LoadGroups)
        loadAdditionalGroups(parameters);
    loadNeighbors(zonePath, parameters);
    // Village groups need both switches, while the additional groups above depend on LoadGroups
    // alone.
    if (parameters.LoadGroups && parameters.Light.Shadow)
        loadIGFromContinent(zonePath, parameters);

    finish();
}

bool CSurroundings::loadGroup(const std::string &fileName, TRole role)
{
    // A failure adds nothing and is left to the caller to judge: an additional group sets
    // FilesAreMissing, whereas the zone's own group or a neighbour's just causes a warning.
    std::unique_ptr<CInstanceGroup> group = findInstanceGroup(fileName);
    if (!group)
        return false;
    Groups.push_back({std::move(group), role});
    return true;
}

void CSurroundings::findTileBank(const std::string &fileName)
{
    const std::string path = CPath::lookup(fileName, false, false);
    if (path.empty())
        kvwarning("ERROR can't load tile bank %s\n", fileName.c_str());
    else
        loadTileBank(path);
}

void CSurroundings::loadAdditionalGroups(const CIlluminatorParameters &parameters)
{
    for (const std::string &name : parameters.AdditionalGroups)
    {
        if (loadGroup(name, TRole::Extra))
            continue;
        kvwarning("ERROR can't load instance group %s\n", name.c_str());
        FilesAreMissing = true;
    }
}

void CSurroundings::loadNeighbors(const std::string &zonePath, const CIlluminatorParameters &parameters)
{
    // A group that was loaded twice would fill both light slots of a corner with one lamp.
    std::vector<std::string> loaded{getName(zonePath)};
    for (const std::string &name : parameters.Dependencies)
    {
        // The list starts with the zone itself, so a dependency file that names it does not load
        // it again. Letter case is ignored: after "Zone_A", "zone_a" is skipped.
        if (containsNoCase(loaded, name))
            continue;
        loaded.push_back(name);

        // The neighbouring zone is loaded even when LoadGroups is off; the switch concerns its
        // group.
        loadDependency(zonePath, name);
        if (parameters.LoadGroups && !loadGroup(name + ".ig", TRole::Neighbor))
            kvwarning("WARNING can't load instance group %s\n", (name + ".ig").c_str());
    }
}

void CSurroundings::loadIGFromContinent(const std::string &zonePath, const CIlluminatorParameters &parameters)
{
    // The continent keys are optional, so finding no sheet is not an error and leaves the flags
    // alone.
    const std::optional<CContinentSheet> sheet = CContinentSheet::find(parameters.File);
    if (!sheet)
        return;

    // The zone's own village counts too, so its name heads the list that the filter below accepts.
    std::vector<std::string> zoneNames{CFile::getBaseName(zonePath)};
    for (const std::string &name : parameters.Dependencies)
        zoneNames.push_back(CFile::getBaseName(name));

    const auto groups = sheet->listVillageGroups(CPath::lookup(sheet->Name), [&](const std::string &zone)
                                                 { return containsNoCase(zoneNames, zone); });
    // A null result marks a failure, unlike an empty list, which just has no village to load. The
    // |= keeps a flag that was set earlier.
    MetDamagedFile |= !groups;
    if (groups)
        for (const CContinentSheet::CVillageGroup &group : *groups)
            loadVillageGroup(group.FileName, parameters);
}

void CSurroundings::loadVillageGroup(const std::string &fileName, const CIlluminatorParameters &parameters)
{
    // loadAdditionalGroups has already dealt with this name, and a second copy would double its
    // lamps.
    if (containsNoCase(parameters.AdditionalGroups, fileName))
        return kvwarning("Skipping Village Ig %s, cause already exist in additional ig", fileName.c_str());
    const std::string path = CPath::lookup(fileName, false);
    // A group that is nowhere is passed over silently. One that findUnreadable reports goes on
    // with an empty path, so that the attempt to open it fails and the damage is recorded.
    if (path.empty() && !CPath::findUnreadable(fileName))
        return;

    std::string reason;
    // Opened briefly just to tell a file that cannot be opened from one whose content is bad.
    if (!CIFile(path).isOpen())
        kvwarning("Can't open instance group %s\n", fileName.c_str());
    else if (auto group = loadInstanceGroup(path, reason))
        return Groups.push_back({std::move(group), TRole::Extra});
    else
        kvwarning("Error while loading instance group %s\n", fileName.c_str());
    // Reached from the two warnings alone, as a group that loaded has already returned.
    MetDamagedFile = true;
}

} // namespace KV3D
