// Far banks: the distant pictures of a tile bank's tiles.
#include "input.h"
#include "wyx/3d/tile/far_tile_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CFarTileBank>(data, size);
    return 0;
}
