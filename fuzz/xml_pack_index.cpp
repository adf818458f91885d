// The index that markup_bundler keeps beside a bundle, one member's name a line, which decides whether the bundle is
// up to date or packed again.
#include "input.h"
#include "misc/markup_bundler/bundle.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace
{

const std::string &bundleFolder()
{
    static const std::string folder = []
    {
        const std::string path = KVFUZZ::inputFolder() + "definitions";
        std::filesystem::create_directories(path);
        const auto member = reinterpret_cast<const uint8_t *>("<?xml version=\"1.0\"?>\n<DFN/>\n");
        KVFUZZ::writeNamedInputFile(member, 29, "definitions/group.dfn");
        // Older than any bundle written from now on, by whole seconds as the dates count them.
        std::filesystem::last_write_time(path + "/group.dfn",
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        KVTOOLS::packBundle(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &folder = bundleFolder();
    KVFUZZ::writeNamedInputFile(data, size, "definitions/.xml_pack_index");
    // An index that does not name the members packs the bundle again, and writes the index anew.
    KVFUZZ::refusing([&] { KVTOOLS::packBundle(folder); });
    return 0;
}
