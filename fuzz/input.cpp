#include "input.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/platform/process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace KVFUZZ
{

namespace
{

// The engine's singletons live in the program's context, as they do in every program.
const KVMISC::CApplicationContext Context;

// The engine's debug, info and warning lines go nowhere, neither to the console nor to the history that an assertion's
// report shows, and there is no log file; nor does what the programs' steps print, on the standard output where the
// fuzzer writes nothing: refusing an input is the common case, and a line or two for each would fill the disk in a
// long run and slow every run down. Errors and failed assertions still reach the console.
const bool Quiet = []
{
    std::freopen("/dev/null", "w", stdout);
    KVMISC::setupDebugLogs(nullptr, false);
    for (const KVMISC::CLogAccessor &log : {KVMISC::DebugLog, KVMISC::InfoLog, KVMISC::WarningLog})
    {
        log->removeDisplayer("DEFAULT_SD");
        log->removeDisplayer("DEFAULT_MD");
    }
    return true;
}();

/// Removed, with what the runs left in it, when the process ends.
class CInputFolder
{
public:
    CInputFolder()
        // Runs side by side in one folder must not share a file.
        : Path((std::filesystem::temp_directory_path() / ("wyx_fuzz_" + std::to_string(KVPLATFORM::getProcessId())))
                   .string() +
               '/')
    {
        std::filesystem::create_directories(Path);
    }
    CInputFolder(const CInputFolder &) = delete;
    CInputFolder &operator=(const CInputFolder &) = delete;
    ~CInputFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }

    const std::string Path;
};

} // namespace

void forgetOpenedFiles()
{
    KVMISC::CIFile::clearOpenHistory();
}

const std::string &inputFolder()
{
    static const CInputFolder folder;
    return folder.Path;
}

std::string writeNamedInputFile(const uint8_t *data, size_t size, const std::string &fileName)
{
    const std::string path = inputFolder() + fileName;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return path;
}

std::string writeInputFile(const uint8_t *data, size_t size, const std::string &extension)
{
    return writeNamedInputFile(data, size, "input" + extension);
}

std::string samplePath(const std::string &relativePath)
{
    return std::string(WYX_FUZZ_SAMPLES) + '/' + relativePath;
}

} // namespace KVFUZZ
