// Zones, of every kind: .zone, .zonew and .zonel.
#include "wyx/3d/landscape/zone.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CZone>(data, size);
    return 0;
}
