// Animations.
#include "wyx/3d/animation/animation.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CAnimation>(data, size);
    return 0;
}
