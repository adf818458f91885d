/*
 * Turns zones into a flat list of triangles behind a 32-bit count. dumpZones opens the zone files
 * one after the other, dumpZone loads each into a landscape of its own, and buildFaces samples its
 * patches on a regular grid. The number of triangles is known only at the end, so a zero is
 * written first and replaced later, which needs an output that can seek.
 */
#include "triangle_dump.h"

#include "3d/zone_lib/zone_file.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/math/triangle.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint32 SamplesPerTile = 4;

// A patch of 2 by 4 tiles gives 8 columns and 16 rows, so 9 * 17 = 153 points and 8 * 16 * 2 = 256
// triangles.
std::vector<CTriangle> buildFaces(const CPatch &patch)
{
    const uint32 columns = SamplesPerTile * patch.OrderS;
    const uint32 rows = SamplesPerTile * patch.OrderT;
    const float stepS = 1 / float(columns);
    const float stepT = 1 / float(rows);

    std::vector<CVector> points;
    // Both bounds are included, so that the far edges of the patch get points too; a row therefore
    // holds columns + 1 of them.
    for (uint32 row = 0; row <= rows; ++row)
        for (uint32 column = 0; column <= columns; ++column)
            points.push_back(patch.computePosition(float(column) * stepS, float(row) * stepT));

    std::vector<CTriangle> faces;
    for (uint32 row = 0; row < rows; ++row)
    {
        // With 8 columns, row 2 starts at point 18 and the row after it at 27. The pointers stay
        // valid because points no longer grows.
        const CVector *upper = &points[row * (columns + 1)];
        const CVector *lower = upper + columns + 1;
        for (uint32 column = 0; column < columns; ++column)
        {
            // Both triangles share the diagonal from upper[column] to lower[column + 1] and run
            // around it in the same sense, so the whole grid faces one way.
            faces.emplace_back(upper[column], lower[column], lower[column + 1]);
            faces.emplace_back(upper[column], lower[column + 1], upper[column + 1]);
        }
    }
    return faces;
}

/// Returns the number of triangles written.
uint64 dumpZone(IStream &output, IStream &input)
{
    CZone zone;
    input.serial(zone);
    CLandscape landscape;
    landscape.init();
    landscape.addZone(zone);

    uint64 count = 0;
    for (const CPatch &patch : landscape.findZone(zone.ZoneId)->Patchs)
    {
        for (CTriangle &face : buildFaces(patch))
        {
            output.serial(face.V0, face.V1, face.V2);
            ++count;
        }
    }
    return count;
}

// An empty file holds no zone: it is reported and skipped as a missing one is, where a file that is there and cannot
// be opened ends the run.
bool openZone(CIFile &input, const std::string &path)
{
    if (const std::optional<std::string> found = CFile::findOnDisk(path); found && CFile::getFileSize(*found) == 0)
        return false;
    return openIfPresent(input, path);
}

void writeCount(IStream &output, uint64 count)
{
    // The test has to come before the cast, which would turn 4294967296 into 0.
    if (count > std::numeric_limits<uint32>::max())
        throw Exception("%s: too many triangles for one dump", output.getName().c_str());
    auto stored = static_cast<uint32>(count);
    // A pipe, or a file that is appended to, cannot take the count in front of the triangles.
    if (!output.seek(0, IStream::Begin))
        throw Exception("%s: the count of triangles can't be written before them", output.getName().c_str());
    output.serial(stored);
}

} // namespace

void dumpZones(IStream &output, const std::vector<CZoneCoord> &zones, const std::string &modelPath)
{
    uint64 count = 0;
    // This holds the place of the count, and shows before any zone is read whether the output can
    // seek.
    writeCount(output, count);
    for (const CZoneCoord &zone : zones)
    {
        const std::string name = getZoneNameByCoord(zone.X, zone.Y);
        CIFile input;
        const bool present = openZone(input, getDir(modelPath) + name + getExt(modelPath));
        std::printf(present ? "Dump %s\n" : "Dump %s (missing)\n", name.c_str());
        if (present)
            count += dumpZone(output, input);
    }
    // The real count replaces the zero. It has the same size, so the triangles behind it stay as
    // they are.
    writeCount(output, count);
}

} // namespace KV3D
