/*
 * Finds a continent's data sheet through the configuration and lists the instance groups of its
 * villages. The reading distinguishes two kinds of fault: a missing or incomplete entry is warned
 * about and passed over, while a node that should be an array and is not ends the whole listing.
 * An empty list is therefore a valid answer, different from no answer.
 */
#include "continent_sheet.h"

#include "wyx/dravik/form_loader.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"

using namespace KVMISC;
using KVDRAVIK::UFormElm;

namespace KV3D
{

namespace
{

/// These two give null where there is no such node.
const UFormElm *findNode(const UFormElm &parent, const std::string &name)
{
    const UFormElm *node = nullptr;
    // Both the result and the pointer matter: a call that succeeds may still leave the pointer
    // null when there is no such node.
    return parent.getNodeByName(&node, name) ? node : nullptr;
}

const UFormElm *findElement(const UFormElm &array, uint32 index)
{
    const UFormElm *node = nullptr;
    return array.getArrayNode(&node, index) ? node : nullptr;
}

// Accepts a null village, so that the caller can pass on what findElement gave and have the
// warning made here. A value in the result thus also proves that the village is not null.
std::optional<std::string> readZoneName(const UFormElm *village, uint32 index, const char *continent)
{
    const UFormElm *zone = village ? findNode(*village, "Zone") : nullptr;
    std::string name;
    if (!village)
        kvwarning("Couldn't get village %u in continent %s", index, continent);
    else if (!zone)
        kvwarning("Couldn't get zone item of village %u in continent %s", index, continent);
    else if (!zone->getValue(name))
        kvwarning("Couldn't get zone name of village %u in continent %s", index, continent);
    else
        return CFile::getBaseName(name);
    return std::nullopt;
}

/// Nothing, with a warning, when the village's IgList is no array.
std::optional<std::vector<std::string>> readGroupNames(const UFormElm &village, uint32 villageIndex,
                                                       const char *continent)
{
    const UFormElm *igNamesItem = findNode(village, "IgList");
    // Stays 0 when there is no list, so the loop below is skipped and the village gets an empty
    // list of names, not a failure.
    uint32 numIgs = 0;
    if (!igNamesItem)
        kvwarning("No list of IGs was found in the continent form %s, village #%u", continent, villageIndex);
    else if (!igNamesItem->getArraySize(numIgs))
    {
        kvwarning("The list of IGs of village #%u in the continent form %s is no array", villageIndex, continent);
        return std::nullopt;
    }

    std::vector<std::string> names;
    for (uint32 index = 0; index < numIgs; ++index)
    {
        // This is reached only with a list present, since numIgs is above 0 only after
        // getArraySize has succeeded on it.
        const UFormElm *group = findElement(*igNamesItem, index);
        const UFormElm *nameNode = group ? findNode(*group, "IgName") : nullptr;
        std::string name;
        // A bad entry costs only itself: the loop goes on, so the result can be shorter than the
        // array and its positions need not match the indices in the warnings.
        if (!group)
            kvwarning("Couldn't get ig #%u in the continent form %s, in village #%u", index, continent, villageIndex);
        else if (!nameNode || !nameNode->getValue(name))
            kvwarning("Couldn't get ig name of ig #%u in the continent form %s, in village #%u", index, continent,
                      villageIndex);
        else if (name.empty())
            kvwarning("Ig name of ig #%u in the continent form %s, in village #%u is an empty string", index, continent,
                      villageIndex);
        else
            names.push_back(CFile::getBaseName(name) + ".ig");
    }
    return names;
}

} // namespace

std::optional<CContinentSheet> CContinentSheet::find(const CConfigFile &parameters)
{
    try
    {
        CContinentSheet sheet;
        sheet.Name = parameters.getVar("continent_name").asString();
        // The value is not used, but the call throws when the key is missing, which makes the key
        // a requirement like the others.
        parameters.getVar("level_design_directory");
        sheet.WorldDirectory = parameters.getVar("level_design_world_directory").asString();
        // The last of the keys is read before the first path is added, so a missing key leaves the
        // search paths unchanged.
        CPath::addSearchPath(parameters.getVar("level_design_dfn_directory").asString(), true);
        CPath::addSearchPath(sheet.WorldDirectory, true);
        // A name without an extension, such as "island", becomes "island.continent"; one that has
        // an extension is kept as it is.
        if (CFile::getExtension(sheet.Name).empty())
            sheet.Name += ".continent";
        return sheet;
    }
    catch (const EUnknownVar &error)
    {
        kvinfo("%s", error.what());
        return std::nullopt;
    }
}

// The form is loaded from path, while Name serves only for the warnings, so the caller must see to
// it that the two belong together.
std::optional<std::vector<CContinentSheet::CVillageGroup>> CContinentSheet::listVillageGroups(
    const std::string &path, const std::function<bool(const std::string &zone)> &wantsZone) const
{
    const auto loader = KVDRAVIK::UFormLoader::makeLoader();
    const auto form = loader->loadForm(path);
    if (!form)
    {
        kvwarning("Can't load continent form : %s", Name.c_str());
        return std::nullopt;
    }

    const UFormElm *villagesItem = findNode(form->getRootNode(), "Villages");
    // Remains 0 when the node is missing, which leads to an empty list after the warning.
    uint32 numVillage = 0;
    if (!villagesItem)
        kvwarning("No villages where found in %s", Name.c_str());
    else if (!villagesItem->getArraySize(numVillage))
    {
        kvwarning("The villages of %s are no array", Name.c_str());
        return std::nullopt;
    }

    std::vector<CVillageGroup> groups;
    for (uint32 index = 0; index < numVillage; ++index)
    {
        const UFormElm *village = findElement(*villagesItem, index);
        const std::optional<std::string> zone = readZoneName(village, index, Name.c_str());
        // The zone is tested before the group list is read, so a malformed list in a village that
        // is not wanted does not end the listing. wantsZone is not called for a village without a
        // readable zone name.
        if (!zone || !wantsZone(*zone))
            continue;
        // The village can be dereferenced here because readZoneName gives no name for a null one.
        const std::optional<std::vector<std::string>> names = readGroupNames(*village, index, Name.c_str());
        // Groups already gathered from earlier villages are dropped too, so the caller does not
        // take a partial list for a whole one.
        if (!names)
            return std::nullopt;
        // The zone is repeated for each group: a village with two groups adds two entries, and one
        // with none leaves no trace.
        for (const std::string &fileName : *names)
            groups.push_back({*zone, fileName});
    }
    return groups;
}

} // namespace KV3D
