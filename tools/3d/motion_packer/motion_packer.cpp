/*
 * Packs the animations of one folder into files of the same names in another. The arguments are
 * checked first; then the parameter file sets up a single optimizer, which serves the whole run.
 * Whether an animation is packed depends on the dates of its input and output alone, so a change
 * to the parameter file does not by itself lead to a new output. An Exception on one animation
 * ends the run, while the outputs finished before it stay and are skipped next time.
 */
#include "3d/motion_packer/motion_packer.h"

#include "wyx/3d/bake/animation_optimizer.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"

#include "wyx/platform/console.h"

#include <cstdio>
#include <filesystem>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr int Failure = -1;
constexpr float DefaultSampleRate = 30;
constexpr float MaxSampleRate = 1000;

// The warnings written below about the same two parameters lack the word "variable" before the
// name, so they do not contain these texts.
void hideRoutineLogLines()
{
    for (const char *text :
         {"variable \"RootConfigFilename\"", "variable \"anim_low_precision_tracks\"", "variable \"anim_sample_rate\""})
    {
        DebugLog->addNegativeFilter(text);
        WarningLog->addNegativeFilter(text);
    }
    InfoLog->addNegativeFilter("FEHTIMER>");
    InfoLog->addNegativeFilter("adding the path");
}

// Only an absent variable brings the two default names. One that is present but holds no values
// gives an empty list.
std::vector<std::string> readLowPrecisionNames(const CConfigFile &parameters)
{
    const CConfigFile::CVar *variable = parameters.getVarPtr("anim_low_precision_tracks");
    if (!variable)
    {
        kvwarning("\"anim_low_precision_tracks\" not found in the parameter file. Add \"Finger\" and \"Ponytail\" by "
                  "default");
        return {"Finger", "Ponytail"};
    }

    std::vector<std::string> names;
    for (uint32 i = 0; i < variable->size(); ++i)
        names.push_back(variable->asString(i));
    return names;
}

// Rates above 0 and up to 1000 are taken: 1000 passes, while 0, -5 and 1500 give 30 with a
// warning. A NaN fails both comparisons and so gives 30 too.
float readSampleRate(const CConfigFile &parameters)
{
    const CConfigFile::CVar *variable = parameters.getVarPtr("anim_sample_rate");
    if (!variable)
        kvwarning("\"anim_sample_rate\" not found in the parameter file. Use Default of 30 fps.");
    else if (const float rate = variable->asFloat(); rate > 0 && rate <= MaxSampleRate)
        return rate;
    else
        kvwarning("Bad \"anim_sample_rate\" value. Use Default of 30 fps.");
    return DefaultSampleRate;
}

CAnimationOptimizer makeOptimizer(const std::string &parameterFile)
{
    CConfigFile parameters;
    parameters.load(parameterFile);

    CAnimationOptimizer optimizer;
    for (const std::string &name : readLowPrecisionNames(parameters))
        optimizer.addLowPrecisionName(name);
    optimizer.setSampleFrameRate(readSampleRate(parameters));
    return optimizer;
}

bool isUpToDate(const std::string &output, const std::string &input)
{
    // The output must open before its date is asked for. Equal dates count as out of date, so an
    // input saved within the same clock step as its output is packed again.
    return CFile::fileOpensForRead(output) &&
           CFile::getFileModificationDate(input) < CFile::getFileModificationDate(output);
}

void packAnimation(const CAnimationOptimizer &optimizer, const std::string &input, const std::string &output)
{
    CAnimation animation;
    readRecord(input, animation);
    try
    {
        // The animation is both source and destination. The optimizer is given no file name, hence
        // the new exception that adds it. Writing comes last, so a failure here leaves an earlier
        // output as it was.
        optimizer.optimize(animation, animation);
    }
    catch (const Exception &error)
    {
        throw Exception(input + ": " + error.what());
    }
    writeRecord(output, animation);
}

void packDirectory(const CAnimationOptimizer &optimizer, const std::string &directoryIn, const std::string &pathOut)
{
    std::vector<std::string> files;
    if (!CPath::getPathContent(directoryIn, false, false, true, files))
        throw Exception("cannot list " + directoryIn);

    int built = 0;
    int skipped = 0;
    for (const std::string &input : files)
    {
        // The comparison is case-sensitive: an extension returned as "ANIM" is passed over.
        if (CFile::getExtension(input) != "anim")
            continue;
        // The file layer reads a '\\' as a separator, so that the packed animation would be written into another
        // folder.
        if (!CFile::isPlainFileName(CFile::getFilename(input)))
            throw Exception(input + ": a '\\' in a file name is read as a separator");

        // Plain concatenation: `pathOut` must already end in a separator, which is why the caller
        // normalises it.
        const std::string output = pathOut + CFile::getFilename(input);
        if (isUpToDate(output, input))
            ++skipped;
        else
        {
            packAnimation(optimizer, input, output);
            ++built;
        }
        // The '\r' lets each count overwrite the one before it. That works on a terminal only, so
        // redirected output gets just the totals below.
        if (KVPLATFORM::isTerminal())
            std::printf("Anim builded: %4d. Anim Skipped: %4d\r", built, skipped);
    }
    kvinfo("Anim builded: %4d", built);
    kvinfo("Anim skipped: %4d", skipped);
}

} // namespace

int runMotionPacker(const std::vector<std::string> &arguments)
{
    // Comes before any animation is read or written.
    register3dSerialClasses();
    hideRoutineLogLines();
    if (arguments.size() < 3)
    {
        std::printf("motion_packer [directoryIn] [pathOut] [parameter_file] \n");
        return Failure;
    }

    const std::string directoryIn = CPath::normalizeDirectoryName(arguments[0]);
    const std::string pathOut = CPath::normalizeDirectoryName(arguments[1]);
    if (!CFile::isDirectory(directoryIn))
    {
        std::printf("DirectoryIn %s is not a directory", directoryIn.c_str());
        return Failure;
    }
    if (!CFile::isDirectory(pathOut))
    {
        std::printf("PathOut %s is not a directory", pathOut.c_str());
        return Failure;
    }
    // Each output would take the place of its own input, and the key frames would be lost to their samples.
    if (std::error_code unknown; std::filesystem::equivalent(directoryIn, pathOut, unknown))
    {
        // The folders themselves are compared, so another spelling or a link to the same folder is
        // caught as well. If the comparison fails, it yields false and the run goes on.
        std::printf("PathOut %s is the folder of the inputs", pathOut.c_str());
        return Failure;
    }

    try
    {
        // The optimizer is complete before the folder is listed, so an Exception from the
        // parameter file stops the run before any output is touched.
        packDirectory(makeOptimizer(arguments[2]), directoryIn, pathOut);
        return 0;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR %s\n", error.what());
        return Failure;
    }
}

} // namespace KV3D
