/*
 * Packs the texture descriptions of a directory into one bank. A description that fails is
 * reported and passed over, so the bank is still written with the rest, but the exit code then
 * tells of the failure. The steps run in a fixed order: list the inputs, refuse an output that
 * would replace one of them, add each, compile, save.
 */
#include "bank_builder.h"
#include "hls_bank_texture_info.h"
#include "wyx/3d/tint/hls_texture_bank.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/console.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace KVMISC;
using namespace KV3D;

namespace
{

constexpr int Failure = -1;

// Set in main before run starts, because the usage text needs it and run is not handed argv.
const char *ProgramPath = "";

std::vector<std::string> listTextureInfos(const std::string &directory)
{
    std::vector<std::string> paths;
    CPath::getPathContent(directory, false, false, true, paths);
    // Compared in upper case, so "a.hlsinfo" and "A.HLSINFO" are both kept.
    std::erase_if(paths, [](const std::string &path) { return toUpper(CFile::getExtension(path)) != "HLSINFO"; });
    return paths;
}

/// A bank named as one of the texture infos takes its place, and so does one named in another letter case where names
/// ignore case.
bool namesATextureInfo(const std::string &output, const std::vector<std::string> &paths)
{
    // With an error code, equivalent returns false instead of throwing when a path does not exist,
    // as is usual for an output not yet written. The value itself is not looked at.
    std::error_code unknown;
    const std::string outputDirectory = CFile::getPath(output);
    for (const std::string &path : paths)
    {
        const std::string directory = CFile::getPath(path);
        // Directories are compared as places on disk, so a relative and an absolute spelling of
        // one directory match. An empty directory part stands for the current one.
        const bool sameName = equalsNoCase(CFile::getFilename(output), CFile::getFilename(path)) &&
                              std::filesystem::equivalent(outputDirectory.empty() ? "." : outputDirectory,
                                                          directory.empty() ? "." : directory, unknown);
        // The second test finds an output that already exists and is the same file under another
        // name, such as a link.
        if (sameName || std::filesystem::equivalent(output, path, unknown))
        {
            kvwarning("ERROR: Unable to write HLS Bank %s: it is named as the texture info %s", output.c_str(),
                      path.c_str());
            return true;
        }
    }
    return false;
}

// The description is read and checked before the bank changes, so a file refused there leaves
// nothing behind in it.
bool addFile(const std::string &path, CHLSTextureBank &bank)
{
    try
    {
        CHLSBankTextureInfo info;
        readRecord(path, info);
        addTextureToBank(info, bank);
        return true;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR: Unable to process %s. Reason: %s. Processing next", path.c_str(), error.what());
        return false;
    }
}

bool saveBank(const CHLSTextureBank &bank, const std::string &path)
{
    try
    {
        writeRecord(path, bank);
        return true;
    }
    catch (const EFileNotOpened &)
    {
        kvwarning("ERROR: Unable to write HLS Bank %s.", path.c_str());
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR: Unable to write HLS Bank %s: %s", path.c_str(), error.what());
    }
    return false;
}

int run(const std::vector<std::string> &arguments)
{
    InfoLog->addNegativeFilter("adding the path");
    if (arguments.size() != 2)
    {
        kvwarning("usage : %s hlsinfo_dir output_name ", ProgramPath);
        return Failure;
    }

    const std::vector<std::string> paths = listTextureInfos(arguments[0]);
    // Stops before anything is written, so a mistyped directory does not replace an existing bank
    // with an empty one.
    if (paths.empty())
    {
        kvwarning("ERROR: No .hlsinfo file in %s", arguments[0].c_str());
        return Failure;
    }
    if (namesATextureInfo(arguments[1], paths))
        return Failure;

    CHLSTextureBank bank;
    bool complete = true;
    for (size_t index = 0; index < paths.size(); ++index)
    {
        if (KVPLATFORM::isTerminal())
        {
            // The carriage return lets each figure overwrite the last. The second of three files
            // shows 33, and 100 is not reached because index stays below the count.
            std::printf("HLSBank Process [%2d]\r", int(index * 100 / paths.size()));
            std::fflush(stdout);
        }
        // Unlike &&, this form calls addFile even after an earlier failure.
        complete &= addFile(paths[index], bank);
    }
    bank.compile();
    // saveBank stands first so that it runs even when complete is false; the other way round, one
    // bad file would prevent the bank from being saved.
    return saveBank(bank, arguments[1]) && complete ? 0 : Failure;
}

} // namespace

int main(int argc, char **argv)
{
    ProgramPath = argv[0];
    return runProgram(argc, argv, run);
}
