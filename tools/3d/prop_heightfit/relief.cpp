/*
 * Turns grey pictures into a height for a point of the land. loadLand gives the cell rectangle,
 * the constructor loads the pictures into _Maps, and getHeightFromMaps turns a point into
 * fractions of the rectangle, reads each picture there and adds up the heights. An Exception goes
 * no further than loadLand or loadMap, where it becomes an empty result or sets _HasDamagedMap.
 */
#include "relief.h"

#include "3d/zone_lib/zone_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/land_region.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// The level of grey that leaves an object where it is.
constexpr float NeutralLevel = 127;

/// How far `position` lies across the cells from `first` to `last`, from 0 to 1.
float getFraction(float position, sint32 first, sint32 last, float cellSize)
{
    const float start = float(first) * cellSize;
    // Counted in 64 bits, so that bounds far apart don't overflow. Cells 0 to 4 with a size of 160
    // span 800, so position 400 gives 0.5, while 900 is held at 800 and gives 1.
    const float count = static_cast<float>(sint64{last} - first + 1);
    return (std::min(std::max(position, start), (float(last) + 1) * cellSize) - start) / (cellSize * count);
}

} // namespace

std::optional<CCellRectangle> loadLand(const std::string &fileName)
{
    try
    {
        CIFile file;
        if (!openIfPresent(file, fileName))
        {
            outString("Can't open the land file : " + fileName + '\n');
            kvwarning("A plor .land file cannot be found");
            return CCellRectangle{};
        }
        CIXml xml(true);
        xml.init(file);
        KVPLOR::CLandRegion land;
        land.serial(xml);

        const CCellRectangle cells{std::max(0, land.getMinX()), std::min(255, land.getMaxX()),
                                   std::min(0, land.getMinY()), std::max(-255, land.getMaxY())};
        // Goes to the catch below, so a rectangle without cells is reported like a damaged file.
        // getFraction relies on this, because it divides by the number of cells.
        if (cells.MaxX < cells.MinX || cells.MaxY < cells.MinY)
            throw Exception(fileName + " covers no cell");
        return cells;
    }
    catch (const Exception &error)
    {
        outString(std::string("Error in land file : ") + error.what() + '\n');
        return std::nullopt;
    }
}

CRelief::CRelief(const SHeightfitConfig &settings, const CCellRectangle &cells)
    : _Cells(cells), _CellSize(settings.CellSize)
{
    loadMap(1, settings.HeightMapFile1, settings.ZFactor1);
    loadMap(2, settings.HeightMapFile2, settings.ZFactor2);
}

void CRelief::loadMap(uint32 number, const std::string &fileName, float zFactor)
{
    if (fileName.empty())
        return;
    try
    {
        CIFile file;
        if (!openIfPresent(file, fileName))
            return outString("Couldn't not open " + fileName + " : heightmap " + toString(number) + " map ignored\n");

        CMap map{{}, zFactor};
        if (map.Picture.load(file) == 0)
            throw Exception("not a picture");
        // Reached only by a picture that has loaded, so getHeightFromMaps needs no check of its
        // own.
        _Maps.push_back(std::move(map));
    }
    catch (const Exception &error)
    {
        outString("Cant load height map : " + fileName + " : " + error.what() + '\n');
        _HasDamagedMap = true;
    }
}

float CRelief::getHeightFromMaps(float x, float y) const
{
    const float u = getFraction(x, _Cells.MinX, _Cells.MaxX, _CellSize);
    // A picture's top row lies at the largest y.
    const float v = 1 - getFraction(y, _Cells.MinY, _Cells.MaxY, _CellSize);

    float height = 0;
    // With A at 1 and a ZFactor of 0.5, a map adds (255 - 127) * 0.5 = 64; with A at 0 it adds
    // -63.5. Without maps the height is 0.
    for (const CMap &map : _Maps)
        height += (map.Picture.getColor(u, v).A * 255 - NeutralLevel) * map.ZFactor;
    return height;
}

} // namespace KV3D
