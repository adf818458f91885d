// XML bundles, registered with the file layer and each member read through its location, as the search paths do, and
// unpacked into their directory as markup_bundler unpacks them.
#include "input.h"
#include "misc/markup_bundler/bundle.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/xml_pack.h"

#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".xml_pack");
    KVFUZZ::refusing(
        [&]
        {
            KVMISC::CXMLPack &bundles = KVMISC::CXMLPack::getInstance();
            bundles.add(path);
            std::vector<std::string> members;
            bundles.listMembers(path, members);
            for (const std::string &member : members)
            {
                KVMISC::CIFile file;
                if (!file.open(path + "@@" + member))
                    continue;
                std::vector<uint8> bytes(file.getFileSize());
                file.serialBuffer(bytes.data(), static_cast<uint32>(bytes.size()));
            }
        });

    // What an earlier run unpacked goes first, so that the directory holds the bundle alone.
    const std::string directory = KVFUZZ::inputFolder() + "bundle";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    KVFUZZ::writeNamedInputFile(data, size, "bundle/bundle.xml_pack");
    KVFUZZ::refusing([&] { KVTOOLS::unpackBundle(directory); });
    // The bundles are the process's: each run ends with none.
    KVMISC::CXMLPack::releaseInstance();
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
