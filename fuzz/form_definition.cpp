// Form definitions (".dfn") and types (".typ"), with the sample world's definitions at hand for those they name.
#include "input.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/misc/file/path.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KVMISC::CPath::addSearchPath(KVFUZZ::samplePath("design/definitions"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string definition = KVFUZZ::writeInputFile(data, size, ".dfn");
    const std::string type = KVFUZZ::writeInputFile(data, size, ".typ");
    KVFUZZ::refusing(
        [&]
        {
            const auto loader = KVDRAVIK::UFormLoader::makeLoader();
            loader->loadFormDfn(definition);
            loader->loadType(type);
        });
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
