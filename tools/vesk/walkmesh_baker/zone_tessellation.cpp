/*
 * Prepares a zone tessellation and stores or restores its raw result. Setup fixes the frame of the
 * centre zone and lists the zones around it that have files, which decides what the later steps
 * load. The elements live in one vector and are also reached through a list of pointers into it,
 * so that vector must have its final size before the pointers are taken. Saving and loading go
 * through the same fields in the same order and have to change together.
 */
#include "vesk/walkmesh_baker/zone_tessellation.h"

#include "vesk/walkmesh_baker/zone_names.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/boxes.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace KVVESK
{

std::string CZoneTessellation::findZoneFile(const std::string &fileName) const
{
    std::string path = KVMISC::CPath::lookup(fileName, false, false, true);
    if (!path.empty())
        return path;
    // The search passes over a file that does not open, which would make a zone without a file of it, or bake its
    // neighbours as if it were not there.
    if (const std::optional<std::string> found = findUnopenedFile(_Settings, fileName))
        throw KVMISC::Exception("The zone file %s cannot be read", found->c_str());
    return {};
}

std::string CZoneTessellation::getZoneFileName(uint16 zoneId) const
{
    return getZoneNameById(zoneId) + _Settings.ZoneExt;
}

std::string CZoneTessellation::getTwinFileName(uint16 zoneId) const
{
    return getZoneNameById(zoneId) + _Settings.ZoneNHExt;
}

bool CZoneTessellation::setup(uint16 zoneId, sint16 refineLevel)
{
    // These are set before the file is looked for, so they describe the zone even when setup
    // returns false.
    CentreZoneId = zoneId;
    RefineLevel = refineLevel;
    WorldBBox = getZoneBBoxById(zoneId);
    BBox = makeBox(CVector::Null, WorldBBox.getHalfSize());
    const CVector &center = WorldBBox.getCenter();
    // Rounds the negated centre to whole metres. For zone 0, with its centre at (80, -80, 0), this
    // is floor(-79.5) = -80, floor(80.5) = 80 and 0.
    Translation = {std::floor(0.5f - center.x), std::floor(0.5f - center.y), std::floor(0.5f - center.z)};

    if (findZoneFile(getZoneFileName(zoneId)).empty())
        return false;
    if (_Settings.Verbose)
        kvinfo("setup zone tessellation %d %s", zoneId, getZoneNameById(zoneId).c_str());

    const auto isInWorld = [](sint32 coordinate) { return coordinate >= 0 && coordinate < ZonesPerSide; };
    for (sint32 row = getZoneRow(zoneId) - 1; row <= getZoneRow(zoneId) + 1; ++row)
    {
        for (sint32 column = getZoneColumn(zoneId) - 1; column <= getZoneColumn(zoneId) + 1; ++column)
        {
            // Beyond the edge of the world this is another zone's identifier: column -1 of row 1
            // gives 255, at the far end of row 0. The tests below come first in the condition, so
            // such a value is never looked up.
            const uint16 id = uint16(getZoneIdByCoord(column, row));
            // Zones are added to what the list already holds, so an object that is set up again
            // needs clear first.
            if (isInWorld(row) && isInWorld(column) && !findZoneFile(getZoneFileName(id)).empty())
                ZoneIds.push_back(id);
        }
    }
    return true;
}

CAxisBox CZoneTessellation::computeBBox() const
{
    CPointBounds bounds;
    // The box is in whichever frame the vertices are at that moment: the world's after build, the
    // zone's after compile.
    for (const CVector &vertex : Vertices)
        bounds.add(vertex);
    return bounds.getBox();
}

void CZoneTessellation::clear()
{
    ZoneIds.clear();
    SurfElements.clear();
    Vertices.clear();
    ElementPtrs.clear();
    Surfaces.clear();
    ExtSurfaces.clear();
    Borders.clear();
}

void CZoneTessellation::listAllElements()
{
    // The pointers go stale if SurfElements is resized, so this has to run again after any change
    // of its size.
    ElementPtrs.resize(SurfElements.size());
    std::ranges::transform(SurfElements, ElementPtrs.begin(), [](CSurfElement &element) { return &element; });
}

void CZoneTessellation::save(IStream &stream)
{
    stream.serial(Vertices);
    stream.serialCount(SurfElements.size());
    // Each element gets the whole list as well, so all of them must be in place, also when
    // loading.
    for (CSurfElement &element : SurfElements)
        element.serial(stream, SurfElements);
}

void CZoneTessellation::load(IStream &stream)
{
    constexpr size_t StoredElementSize = 42;
    stream.serial(Vertices);
    // All elements are created before the first is read, which keeps their addresses fixed for the
    // pointers taken next.
    SurfElements.assign(stream.serialCount(0, StoredElementSize), {});
    listAllElements();
    for (CSurfElement &element : SurfElements)
    {
        element.serial(stream, SurfElements);
        // Testing the largest of the three corners covers them all. It relies on the vertices
        // having been read first.
        stream.checkData(std::ranges::max(element.Tri) < Vertices.size(), "an element has no such vertex");
    }
}

} // namespace KVVESK
