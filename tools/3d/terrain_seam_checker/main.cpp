/*
 * Checks the zone files of a directory for seams that could be bound and logs the total. The
 * arguments are checked before the disk is touched, and the directory joins the search paths
 * before the first check, since zones and their neighbours are looked up by name. Seams that are
 * found do not make the run fail, but a file that could not be checked does.
 */
#include "seam_check.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"

#include <cmath>
#include <cstdlib>

using namespace KVMISC;

namespace
{

// Differs from EXIT_FAILURE, so that wrong usage can be told from files that could not be checked.
constexpr int BadArguments = -1;

const char *ProgramPath = "";

bool parseThreshold(const std::string &text, const char *name, float &threshold)
{
    // A NaN threshold must not get through: no distance is less than NaN, so no seam would be
    // reported.
    if (fromString(text, threshold) && std::isfinite(threshold))
        return true;
    kvinfo("invalid %s", name);
    return false;
}

bool checkDirectory(const std::string &directory, const KV3D::CSeamThresholds &thresholds)
{
    if (!CFile::isDirectory(directory))
    {
        kvinfo("ERROR: %s is not a directory", directory.c_str());
        return false;
    }
    CPath::addSearchPath(directory, false, true);
    std::vector<std::string> files;
    if (!CPath::getPathContent(directory, true, false, true, files))
    {
        kvinfo("ERROR: Can't list %s", directory.c_str());
        return false;
    }
    if (files.empty())
    {
        kvinfo("ERROR: %s holds no zone to check", directory.c_str());
        return false;
    }

    // One cache serves the whole run, because a zone is needed for its own check and again as a
    // neighbour in up to eight others.
    KV3D::CZoneOutlineCache zones;
    uint32 total = 0;
    uint32 unread = 0;
    for (const std::string &file : files)
    {
        kvinfo("%s", std::string(76, '=').c_str());
        kvinfo("Checking : %s", file.c_str());
        // No value means that the file was not checked, which is counted apart from a zone with 0
        // errors.
        const std::optional<uint32> errors = KV3D::CheckZone(file, thresholds, zones);
        total += errors.value_or(0);
        unread += errors.has_value() ? 0 : 1;
    }

    kvinfo("=======================");
    kvinfo("=======================");
    kvinfo("%u errors were found", total);
    if (unread != 0)
        kvinfo("ERROR: %u files could not be checked", unread);
    return unread == 0;
}

int run(const std::vector<std::string> &arguments)
{
    InfoLog->addNegativeFilter("adding the path");
    if (arguments.size() < 3)
    {
        const std::string name = CFile::getFilename(ProgramPath);
        kvinfo("usage : %s <zonesDirectory><weldTheshold><middleEdgeWeldTheshold>\n",
               name.empty() ? "terrain_seam_checker" : name.c_str());
        return asksForHelp(arguments) ? EXIT_SUCCESS : BadArguments;
    }

    KV3D::CSeamThresholds thresholds;
    if (!parseThreshold(arguments[1], "weldThreshold", thresholds.Weld) ||
        !parseThreshold(arguments[2], "middleEdgeWeldThreshold", thresholds.MiddleEdgeWeld))
    {
        return BadArguments;
    }
    if (arguments[0].empty())
    {
        kvinfo("Need a zone path");
        return BadArguments;
    }
    return checkDirectory(arguments[0], thresholds) ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0)
        ProgramPath = argv[0];
    return runProgram(argc, argv, run);
}
