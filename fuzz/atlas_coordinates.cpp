// atlas_packer's coordinate files: an earlier file's lines, each a picture's name and rectangle, given the new
// rectangles of the pictures that it names and kept for those that are gone.
#include "3d/atlas_packer/coordinates.h"
#include "input.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".txt");
    std::vector<CAtlasPicture> pictures(2);
    pictures[0].Name = "goal.tga";
    pictures[0].Rect = {0, 0, 0.375f, 0.75f};
    pictures[1].Name = "Player.TGA";
    pictures[1].Rect = {0.375f, 0, 0.625f, 0.5f};
    KVFUZZ::refusing([&] { updateCoordinates(path, pictures); });
    return 0;
}
