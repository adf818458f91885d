// The builds of crowd characters' far versions (".clod"), as crowd_proxy_packer and crowd_texture_baker read them.
#include "input.h"
#include "wyx/3d/character_lod/lod_character_shape_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CLodCharacterShapeBuild>(data, size);
    return 0;
}
