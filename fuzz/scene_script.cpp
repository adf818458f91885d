// portal_inspector's scene scripts ("view_cs.txt"): the groups to place, by depth, and where the camera starts.
#include "3d/portal_inspector/scene_script.h"
#include "input.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::refusing([&] { parseSceneScript(std::string_view(reinterpret_cast<const char *>(data), size)); });
    return 0;
}
