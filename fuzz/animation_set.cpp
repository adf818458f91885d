// Animation sets.
#include "wyx/3d/animation/animation_set.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CAnimationSet>(data, size);
    return 0;
}
