// Archives: their table of members, as the packer lists them.
#include "misc/archive_packer/archive.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".vpa");
    try
    {
        KVTOOLS::listArchive(path);
    }
    catch (const KVMISC::Exception &)
    {
    }
    return 0;
}
