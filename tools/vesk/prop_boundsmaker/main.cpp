/*
 * Writes a list of the boxes that enclose the water of the configured instance groups. The
 * configuration gives the groups, the search paths and the output; each group is then looked up,
 * read and measured, and groups without water get no entry. Every file read is remembered on the
 * way, so that the output can be compared with them before it is written. Errors end the run with
 * a failure code.
 */
#include "water_bounds.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <filesystem>
#include <utility>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr int Failure = 1;
constexpr const char *ConfigFileName = "prop_boundsmaker.cfg";

struct CSettings
{
    std::string Output;
    std::vector<std::string> Groups;
};

std::string getString(const CConfigFile &config, const char *name)
{
    return config.getVar(name).asString();
}

// Besides returning the settings, this registers the serial classes and adds the search paths,
// both of which have to be in place before groups and shapes are read.
CSettings init()
{
    register3dSerialClasses();
    CConfigFile config;
    config.load(ConfigFileName);
    const CSettings settings{getString(config, "Output"), config.getVar("IGs").asStrings()};
    for (const std::string &path : config.getVar("Pathes").asStrings())
    {
        kvinfo("Using search path %s", path.c_str());
        CPath::addSearchPath(path);
    }
    return settings;
}

// Compares the files themselves rather than their names, so another spelling of the same path is
// caught as well. An output that does not exist yet makes the comparison return false through the
// error code instead of throwing, and so passes.
void refuseToOverwrite(const std::string &output, const std::vector<std::string> &inputs)
{
    for (const std::string &input : inputs)
        if (std::error_code missing; std::filesystem::equivalent(output, input, missing))
            throw Exception("%s would be written over %s", output.c_str(), input.c_str());
}

int writeBoxList(const CSettings &settings)
{
    CWaterBounds bounds;
    std::vector<std::pair<std::string, CAxisBox>> boxes;
    std::vector<std::string> inputs{ConfigFileName};
    for (const std::string &name : settings.Groups)
    {
        const std::string fileName = name + ".ig";
        CInstanceGroup group;
        // The path found is recorded and read in one step, so no group can be missing from the
        // check below.
        readRecord(inputs.emplace_back(CPath::lookup(fileName)), group);

        kvinfo("Generating BBOX for %s", fileName.c_str());
        if (const std::optional<CAxisBox> box = bounds.measure(group, fileName))
        {
            boxes.emplace_back(fileName, *box);
            kvinfo("Bbox: (%.1f,%.1f)-(%.1f,%.1f)", box->getMin().x, box->getMin().y, box->getMax().x, box->getMax().y);
        }
    }

    // The shape files are known only after the groups have been measured.
    inputs.insert(inputs.end(), bounds.getShapeFiles().begin(), bounds.getShapeFiles().end());
    refuseToOverwrite(settings.Output, inputs);
    writeRecord(settings.Output, boxes);
    // The list is written even when a shape was skipped; the exit code tells that a box may be too
    // small.
    return bounds.hasSkippedShapes() ? Failure : 0;
}

int run(const std::vector<std::string> & /*arguments*/)
{
    InfoLog->addNegativeFilter("adding the path");
    try
    {
        return writeBoxList(init());
    }
    // A configuration problem ends the run before anything is written: going on with the keys read before it would
    // replace the box list with an empty one when IGs is the key at fault.
    catch (const EConfigFile &error)
    {
        std::printf("Problem in config file : %s\n", error.what());
    }
    catch (const Exception &error)
    {
        std::fprintf(stderr, "main trapped an exception: '%s'\n", error.what());
    }
    catch (...)
    {
        std::fputs("main trapped an unknown exception\n", stderr);
    }
    return Failure;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
