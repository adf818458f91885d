// Archives: their table of members, as the packer lists them, and as every program finds them through the search
// paths, each member then read at its place.
#include "misc/archive_packer/archive.h"
#include "input.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".vpa");
    KVFUZZ::refusing([&] { KVTOOLS::listArchive(path); });
    KVFUZZ::refusing(
        [&]
        {
            KVMISC::CBigFile &archives = KVMISC::CBigFile::getInstance();
            if (!archives.add(path, KVMISC::CBigFile::KeepHandlesOpen | KVMISC::CBigFile::CacheFileOnOpen))
                return;
            const std::string name = KVMISC::CFile::getFilename(path);
            std::vector<std::string> members;
            archives.listMembers(name, members);
            for (const std::string &member : members)
            {
                KVMISC::CIFile file;
                if (!file.open(name + '@' + member))
                    continue;
                std::vector<uint8> bytes(file.getFileSize());
                file.serialBuffer(bytes.data(), static_cast<uint32>(bytes.size()));
            }
        });
    // The archives are the process's: each run ends with none, their handles closed.
    KVMISC::CBigFile::releaseInstance();
    KVMISC::CBigFile::closeThreadHandles();
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
