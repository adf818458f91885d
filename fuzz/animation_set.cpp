// Animation sets.
#include "wyx/3d/animation/animation_set.h"
#include "input.h"
#include "wyx/3d/scene/register_3d.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CAnimationSet>(data, size);
    return 0;
}
