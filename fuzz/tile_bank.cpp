// Tile banks.
#include "wyx/3d/tile/tile_bank.h"
#include "input.h"

// Reads the bytes as one tile bank; returning zero lets libFuzzer keep the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CTileBank>(data, size);
    return 0;
}
