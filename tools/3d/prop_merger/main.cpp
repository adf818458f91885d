/*
 * Joins two instance groups into one file. Both inputs are loaded into memory before the output is
 * opened, then mergeGroups combines their contents and the result is written under the first
 * argument. Each failure becomes a message on stderr and a nonzero exit code.
 */
#include "merge.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/program.h"

#include <cmath>
#include <cstdio>
#include <optional>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr int BadUsage = 1;
constexpr int Failure = -1;

bool isFinite(const CVector &point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

std::optional<CGroupContent> loadContent(const std::string &name)
{
    std::string reason;
    if (const auto group = loadInstanceGroup(name, reason))
    {
        // The new origin lies halfway to the other group's, and every instance of both moves by its distance.
        if (isFinite(group->getGlobalPos()))
            return CGroupContent(*group);
        // Fills in the second line of the message below, which otherwise carries the loader's own
        // reason.
        reason = name + ": the origin of the group is not a finite point";
    }
    std::fprintf(stderr, "File %s not found\n%s\n", name.c_str(), reason.c_str());
    return std::nullopt;
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 3)
    {
        std::puts("USAGE : prop_merger out in1 in2");
        std::puts("Make out = in1 + in2 (out, in1 and in2 are *.IG files");
        return BadUsage;
    }

    const auto first = loadContent(arguments[1]);
    // The second file is tried only once the first has loaded, so a run reports at most one bad
    // input.
    const auto second = first ? loadContent(arguments[2]) : std::nullopt;
    if (!second)
        return Failure;

    // An Exception from the merge, such as a light index that cannot be stored, also lands here.
    // writeRecord has not been reached then, so the output keeps its former content.
    try
    {
        CInstanceGroup merged;
        mergeGroups(*first, *second).buildInto(merged);
        writeRecord(arguments[0], merged);
        return 0;
    }
    catch (const Exception &error)
    {
        std::fprintf(stderr, "Cannot save to file %s\n%s\n", arguments[0].c_str(), error.what());
        return Failure;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
