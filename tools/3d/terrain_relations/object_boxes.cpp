/*
 * Measures the objects of each zone by placing every shape's own box with its instance's matrix
 * and merging the results. Village boxes are gathered from the continent sheet, and
 * computeZoneIGBBox starts from them, so computeIGBBoxFromContinent must run first for villages to
 * count. Shape boxes are cached across groups and zones. A file that is there but cannot be read
 * raises a shared flag and the work goes on without it.
 */
#include "object_boxes.h"

#include "3d/zone_lib/continent_sheet.h"
#include "3d/zone_lib/zone_utility.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <cmath>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// A void box passes whatever its coordinates hold, so a shape with one void half, such as water,
// keeps its other half.
bool isFinite(const CVoidableBox &box)
{
    const CVector &center = box.Box.getCenter();
    const CVector &halfSize = box.Box.getHalfSize();
    return box.IsVoid || (std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z) &&
                          std::isfinite(halfSize.x) && std::isfinite(halfSize.y) && std::isfinite(halfSize.z));
}

} // namespace

void CObjectBoxes::computeIGBBoxFromContinent(const CConfigFile &config)
{
    const std::optional<CContinentSheet> sheet = CContinentSheet::find(config);
    if (!sheet)
        return;

    const std::string path = sheet->WorldDirectory + '/' + sheet->Name;
    // The filter accepts every group. When no list comes back, the flag is raised only if the
    // sheet is there, readable or not; an absent one is no error.
    if (const auto groups = sheet->listVillageGroups(path, [](const std::string &) { return true; }))
    {
        // Several groups may name one zone, so their boxes are merged. The key is lower-cased
        // because computeZoneIGBBox looks it up that way.
        for (const CContinentSheet::CVillageGroup &group : *groups)
            _VillageBoxes[toLower(group.Zone)].merge(measureVillageGroup(group.FileName));
    }
    else
        _MetDamagedFile |= !CPath::lookup(path, false, false).empty() || CPath::findUnreadable(path);
}

CLightingBox CObjectBoxes::measureVillageGroup(const std::string &fileName)
{
    const std::string path = CPath::lookup(fileName, false);
    // One that is there but does not open is no absent one: its village would cast no shadow.
    if (path.empty() && !CPath::findUnreadable(fileName))
        return {};

    std::string reason;
    // Opening is tried apart from loading so that the log can tell the two failures from each
    // other; both go on to raise the flag.
    if (!CIFile(path).isOpen())
        kvwarning("Can't open instance group %s\n", fileName.c_str());
    else if (const auto group = loadInstanceGroup(path, reason))
        return computeIGBBox(*group, fileName);
    else
        kvwarning("Error while loading instance group %s\n", fileName.c_str());
    _MetDamagedFile = true;
    return {};
}

CLightingBox CObjectBoxes::computeZoneIGBBox(const std::string &zoneName)
{
    // For a zone without villages the lookup adds a default entry and returns it. The result is a
    // copy, so merging the zone's own group leaves the stored village box unchanged.
    CLightingBox result = _VillageBoxes[toLower(zoneName)];
    // A group that is there but does not open is no absent one: the shadows of its objects would be left out.
    std::string path = CPath::lookup(zoneName + ".ig", false, false);
    // An unreadable file gets its path back here, so that the failed open below can name it and
    // raise the flag.
    if (path.empty())
        path = CPath::findUnreadable(zoneName + ".ig").value_or("");
    if (path.empty())
        return result;

    std::string reason;
    if (!CIFile(path).isOpen())
    {
        kvwarning("unable to open file : %s", path.c_str());
    }
    else if (const auto group = loadInstanceGroup(path, reason))
    {
        result.merge(computeIGBBox(*group, path));
        return result;
    }
    else
    {
        kvwarning("Error while reading an instance group file : %s \n reason : %s", path.c_str(), reason.c_str());
    }
    _MetDamagedFile = true;
    return result;
}

CLightingBox CObjectBoxes::computeIGBBox(const CInstanceGroup &group, const std::string &fileName)
{
    CLightingBox result;
    for (uint32 index = 0; index < group.getNumInstance(); ++index)
    {
        CMatrix matrix;
        group.getInstanceMatrix(index, matrix);
        // This is a copy in the shape's own frame, so transforming it does not disturb the cached
        // box that later instances start from.
        CLightingBox box = getShapeBox(group.getInstance(index).ShapeName);
        box.transform(matrix);
        box.voidIfNull();
        // Such a box would take the place of every box merged with it, or be passed over, as they come.
        if (!isFinite(box.CastingBox) || !isFinite(box.ReceivingBox))
        {
            kvwarning("Instance %u of %s is not placed at a finite place: its box is left out", index,
                      fileName.c_str());
            _MetDamagedFile = true;
            continue;
        }
        result.merge(box);
    }
    return result;
}

CLightingBox CObjectBoxes::getShapeBox(const std::string &shapeName)
{
    if (const auto cached = _ShapeBoxes.find(shapeName); cached != _ShapeBoxes.end())
        return cached->second;
    const std::optional<CLightingBox> box = readShapeBox(shapeName);
    // Only a box that was read is cached. A shape that failed is tried, and logged, again for each
    // instance that uses it.
    return box ? _ShapeBoxes[shapeName] = *box : CLightingBox{};
}

std::optional<CLightingBox> CObjectBoxes::readShapeBox(const std::string &shapeName)
{
    // A bare name gets the default extension: tree becomes tree.shape, while tree.shape stays as
    // it is.
    const std::string fileName = getExt(shapeName).empty() ? shapeName + ".shape" : shapeName;
    std::string path = CPath::lookup(fileName, false, false);
    if (path.empty())
        path = CPath::findUnreadable(fileName).value_or("");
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
        kvwarning("Unable to open shape file %s to get its bbox", path.c_str());
        _MetDamagedFile = true;
        return std::nullopt;
    }

    try
    {
        const std::unique_ptr<IShape> shape = readShapeFile(path);
        CVoidableBox box{{}, false};
        shape->getAxisBox(box.Box);
        box.voidIfNull();
        // Water fills one half of the pair and leaves the other void, so it takes part in just one
        // side of the shadow relation. Any other shape has the same box in both halves.
        return CLightingBox{box, dynamic_cast<const CWaterShape *>(shape.get()) ? CVoidableBox{} : box};
    }
    catch (const Exception &error)
    {
        kvwarning("Error while loading shape %s. \n\t Reason : %s ", shapeName.c_str(), error.what());
        _MetDamagedFile = true;
        return std::nullopt;
    }
}

} // namespace KV3D
