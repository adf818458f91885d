#include "input.h"

#include "wyx/platform/process.h"

#include <filesystem>
#include <fstream>

namespace KVFUZZ
{

std::string writeInputFile(const uint8_t *data, size_t size, const std::string &extension)
{
    // Runs side by side in one folder must not share a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("wyx_fuzz_" + std::to_string(KVPLATFORM::getProcessId()) + extension);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return path.string();
}

} // namespace KVFUZZ
