// name_harvester's three lists, as one input: the extensions, the files to scan and the files there are, apart by a
// zero byte each. The files to scan are looked for in the input folder alone.
#include "input.h"
#include "misc/name_harvester/harvester.h"

#include <array>
#include <string>
#include <string_view>

namespace
{

/// Keeps the lines that name a file inside the input folder, so that no run reads what lies outside it.
std::string insideInputFolder(std::string_view lines)
{
    std::string kept;
    while (!lines.empty())
    {
        const size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        if (!line.starts_with('/') && line.find("..") == std::string_view::npos)
            kept.append(line) += '\n';
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A file for the inputs to name, which names a texture.
    const std::string_view scanned = "\x0b\0\0\0rock_a.tga\x09\0\0\0tree.shape";
    KVFUZZ::writeNamedInputFile(reinterpret_cast<const uint8_t *>(scanned.data()), scanned.size(), "scanned.shape");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    std::array<std::string, 3> lists;
    for (std::string &list : lists)
    {
        const size_t end = std::min(rest.find('\0'), rest.size());
        list = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    lists[1] = insideInputFolder(lists[1]);

    const std::array<const char *, 3> names = {"extensions.txt", "inputs.txt", "available.txt"};
    std::vector<std::string> paths;
    for (size_t index = 0; index < lists.size(); ++index)
        paths.push_back(KVFUZZ::writeNamedInputFile(reinterpret_cast<const uint8_t *>(lists[index].data()),
                                                    lists[index].size(), names[index]));
    KVFUZZ::refusing([&] { KVTOOLS::runHarvester(paths); });
    return 0;
}
