#include "object_boxes.h"

#include "3d/zone_lib/zone_utility.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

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
    return parent.getNodeByName(&node, name) ? node : nullptr;
}

const UFormElm *findElement(const UFormElm &array, uint32 index)
{
    const UFormElm *node = nullptr;
    return array.getArrayNode(&node, index) ? node : nullptr;
}

uint32 countElements(const UFormElm &array)
{
    uint32 size = 0;
    kvassert(array.getArraySize(size));
    return size;
}

} // namespace

void CObjectBoxes::computeIGBBoxFromContinent(const CConfigFile &config)
{
    try
    {
        _ContinentName = config.getVar("continent_name").asString();
        config.getVar("level_design_directory");
        const std::string worldDirectory = config.getVar("level_design_world_directory").asString();
        CPath::addSearchPath(config.getVar("level_design_dfn_directory").asString(), true);
        CPath::addSearchPath(worldDirectory, true);
        if (CFile::getExtension(_ContinentName).empty())
            _ContinentName += ".continent";

        const std::string path = worldDirectory + '/' + _ContinentName;
        const auto loader = KVDRAVIK::UFormLoader::makeLoader();
        if (const auto form = loader->loadForm(path))
            return readVillages(form->getRootNode());

        kvwarning("Can't load continent form : %s", _ContinentName.c_str());
        _MetDamagedFile |= !CPath::lookup(path, false, false).empty();
    }
    catch (const EUnknownVar &error)
    {
        kvinfo("%s", error.what());
    }
}

void CObjectBoxes::readVillages(const UFormElm &continent)
{
    const UFormElm *villages = findNode(continent, "Villages");
    if (!villages)
        return kvwarning("No villages where found in %s", _ContinentName.c_str());
    for (uint32 index = 0, count = countElements(*villages); index < count; ++index)
        readVillage(*villages, index);
}

void CObjectBoxes::readVillage(const UFormElm &villages, uint32 index)
{
    const char *continent = _ContinentName.c_str();
    const UFormElm *village = findElement(villages, index);
    if (!village)
        return kvwarning("Couldn't get village %u in continent %s", index, continent);
    const UFormElm *zone = findNode(*village, "Zone");
    if (!zone)
        return kvwarning("Couldn't get zone item of village %u in continent %s", index, continent);
    std::string zoneName;
    if (!zone->getValue(zoneName))
        return kvwarning("Couldn't get zone name of village %u in continent %s", index, continent);

    _VillageBoxes[toLower(CFile::getBaseName(zoneName))].merge(computeBBoxFromVillage(*village, index));
}

CLightingBox CObjectBoxes::computeBBoxFromVillage(const UFormElm &village, uint32 villageIndex)
{
    const std::string place = toString("the continent form %s, in village #%u", _ContinentName.c_str(), villageIndex);
    const UFormElm *groups = findNode(village, "IgList");
    if (!groups)
    {
        kvwarning("No list of IGs was found in the continent form %s, village #%u", _ContinentName.c_str(),
                  villageIndex);
        return {};
    }

    CLightingBox result;
    for (uint32 index = 0, count = countElements(*groups); index < count; ++index)
    {
        const UFormElm *group = findElement(*groups, index);
        const UFormElm *nameNode = group ? findNode(*group, "IgName") : nullptr;
        std::string name;
        if (!group)
            kvwarning("Couldn't get ig #%u in %s", index, place.c_str());
        else if (!nameNode || !nameNode->getValue(name))
            kvwarning("Couldn't get ig name of ig #%u in %s", index, place.c_str());
        else if (name.empty())
            kvwarning("Ig name of ig #%u in %s is an empty string", index, place.c_str());
        else
            result.merge(measureVillageGroup(CFile::getBaseName(name) + ".ig"));
    }
    return result;
}

CLightingBox CObjectBoxes::measureVillageGroup(const std::string &fileName)
{
    const std::string path = CPath::lookup(fileName, false);
    if (path.empty())
        return {};

    std::string reason;
    if (!CIFile(path).isOpen())
        kvwarning("Can't open instance group %s\n", fileName.c_str());
    else if (const auto group = loadInstanceGroup(path, reason))
        return computeIGBBox(*group);
    else
        kvwarning("Error while loading instance group %s\n", fileName.c_str());
    _MetDamagedFile = true;
    return {};
}

CLightingBox CObjectBoxes::computeZoneIGBBox(const std::string &zoneName)
{
    CLightingBox result = _VillageBoxes[toLower(zoneName)];
    const std::string path = CPath::lookup(zoneName + ".ig", false, false);
    if (path.empty())
        return result;

    std::string reason;
    if (!CIFile(path).isOpen())
    {
        kvwarning("unable to open file : %s", path.c_str());
    }
    else if (const auto group = loadInstanceGroup(path, reason))
    {
        result.merge(computeIGBBox(*group));
        return result;
    }
    else
    {
        kvwarning("Error while reading an instance group file : %s \n reason : %s", path.c_str(), reason.c_str());
    }
    _MetDamagedFile = true;
    return result;
}

CLightingBox CObjectBoxes::computeIGBBox(const CInstanceGroup &group)
{
    CLightingBox result;
    for (uint32 index = 0; index < group.getNumInstance(); ++index)
    {
        CMatrix matrix;
        group.getInstanceMatrix(index, matrix);
        CLightingBox box = getShapeBox(group.getInstance(index).ShapeName);
        box.transform(matrix);
        box.voidIfNull();
        result.merge(box);
    }
    return result;
}

CLightingBox CObjectBoxes::getShapeBox(const std::string &shapeName)
{
    if (const auto cached = _ShapeBoxes.find(shapeName); cached != _ShapeBoxes.end())
        return cached->second;
    const std::optional<CLightingBox> box = readShapeBox(shapeName);
    return box ? _ShapeBoxes[shapeName] = *box : CLightingBox{};
}

std::optional<CLightingBox> CObjectBoxes::readShapeBox(const std::string &shapeName)
{
    const std::string path = CPath::lookup(getExt(shapeName).empty() ? shapeName + ".shape" : shapeName, false, false);
    const std::string extension = toLower(CFile::getExtension(path));
    if (path.empty())
    {
        kvwarning("Unable to find shape '%s'", shapeName.c_str());
        return std::nullopt;
    }
    if (extension == "vesk_prim")
    {
        kvwarning("EXPORT BUG: Can't read %s (not a shape), should not be part of .ig!", path.c_str());
        return std::nullopt;
    }
    if (!CIFile(path).isOpen())
    {
        kvwarning("Unable to open shape file %s to get its bbox", shapeName.c_str());
        _MetDamagedFile = true;
        return std::nullopt;
    }

    try
    {
        const std::unique_ptr<IShape> shape = readShapeFile(path);
        CVoidableBox box{{}, false};
        shape->getAxisBox(box.Box);
        box.voidIfNull();
        return CLightingBox{box, dynamic_cast<const CWaterShape *>(shape.get()) ? CVoidableBox{} : box};
    }
    catch (const Exception &error)
    {
        kvwarning("Error while loading shape %s. \n\t Reason : %s ", shapeName.c_str(), error.what());
        // The suite has no reader for particle systems, which throw no baked shadow anyway.
        _MetDamagedFile |= extension != "ps";
        return std::nullopt;
    }
}

} // namespace KV3D
