// Instance groups.
#include "wyx/3d/instance_group/instance_group.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CInstanceGroup>(data, size);
    return 0;
}
