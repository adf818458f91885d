// The primitive classes of the editor ("scene_planner_classes.xml"), read as walkmesh_baker reads them.
#include "input.h"
#include "wyx/plor/plor_config.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".xml");
    KVFUZZ::refusing(
        [&]
        {
            KVPLOR::CPlorConfig config;
            config.readPrimitiveClass(path, false);
        });
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
