// Configuration files, with their expressions, lists and root files.
#include "input.h"
#include "wyx/misc/config/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".cfg");
    try
    {
        KVMISC::CConfigFile config;
        config.load(path);
    }
    catch (const KVMISC::Exception &)
    {
    }
    return 0;
}
