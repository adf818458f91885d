/*
 * Renumbers an instance's static light indices, the ambient one included, through a table from old
 * index to new.
 */
#include "wyx/3d/instance_group/static_lights.h"

#include "wyx/misc/runtime/exception.h"

namespace KV3D
{

void remapStaticLights(TStaticLights &lights, uint8 &ambient, std::span<const uint32> remap)
{
    const auto renumber = [remap](uint8 &index)
    {
        if (index >= remap.size())
            throw KVMISC::Exception("Static light %u does not exist", uint32{index});
        if (remap[index] >= NoLight)
            throw KVMISC::Exception("Static light %u is sorted to index %u, beyond the last usable one, 254",
                                    uint32{index}, remap[index]);
        // Values from NoLight up have thrown by now. A throw leaves the indices visited earlier
        // already renumbered.
        index = static_cast<uint8>(remap[index]);
    };
    forEachStaticLight(lights, ambient, renumber);
}

} // namespace KV3D
