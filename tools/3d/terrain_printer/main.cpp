/*
 * Dumps the triangles of a range of landscape zones, named by its first and last zone, into one
 * binary file. The command line goes through run to print, which turns both file names into
 * coordinates, lists the zones between them and makes sure that the output is none of those files.
 * Only then is the output opened and handed to dumpZones. Errors end up on stderr and in the exit
 * code.
 */
#include "triangle_dump.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using namespace KV3D;

namespace
{

constexpr const char *Usage = "terrain_printer [first_zone.zone] [last_zone.zone] [output.dump]\n"
                              "Dump file format:\n"
                              "\t4 bytes: number of triangles\n"
                              "\tfor each triangles:\n"
                              "\t\t3 floats, X, Y, Z for Vertex 0\n"
                              "\t\t3 floats, X, Y, Z for Vertex 1\n"
                              "\t\t3 floats, X, Y, Z for Vertex 2\n"
                              "\t\tVertices are CCW, in a right hand basis with Z axis to the top\n";

bool parseZone(const std::string &path, CZoneCoord &zone)
{
    if (getZoneCoordByName(getName(path), zone.X, zone.Y))
        return true;
    std::fprintf(stderr, "Invalid zone name: %s\n", path.c_str());
    return false;
}

bool print(const std::string &firstPath, const std::string &lastPath, const std::string &outputPath)
{
    CZoneCoord first;
    CZoneCoord last;
    // The second name is not parsed when the first is bad, so one message appears at a time.
    if (!parseZone(firstPath, first) || !parseZone(lastPath, last))
        return false;

    const std::vector<CZoneCoord> zones = listZonesBetween(first, last);
    for (const CZoneCoord &zone : zones)
    {
        // Directory and extension come from the first path alone. With "in/a.zone" and
        // "other/b.zonel", each zone is looked for in "in/" with the extension ".zone".
        const std::string zonePath = getDir(firstPath) + getZoneNameByCoord(zone.X, zone.Y) + getExt(firstPath);
        const std::optional<std::string> found = KVMISC::CFile::findOnDisk(zonePath);
        // A zone that is not on disk can't be overwritten, so it is passed over here. An output
        // that does not exist yet makes equivalent return false.
        if (std::error_code missing; found && std::filesystem::equivalent(outputPath, *found, missing))
        {
            std::fprintf(stderr, "%s would be written over the zone %s\n", outputPath.c_str(), found->c_str());
            return false;
        }
    }

    KVMISC::COFile output;
    if (!output.openTemporary(outputPath))
    {
        std::fprintf(stderr, "Can't open %s for writing.", outputPath.c_str());
        return false;
    }
    // An exception from here skips the close below and is reported by run.
    dumpZones(output, zones, firstPath);
    output.close();
    return true;
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 3)
    {
        std::fputs(Usage, stdout);
        // The usage text appears for any other number of arguments, but counts as success only
        // when help was asked for.
        return KVMISC::asksForHelp(arguments) ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    try
    {
        return print(arguments[0], arguments[1], arguments[2]) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch (const KVMISC::Exception &error)
    {
        std::fprintf(stderr, "FATAL: %s", error.what());
        return EXIT_FAILURE;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
