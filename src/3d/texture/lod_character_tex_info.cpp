/*
 * Streams a size and its texels through one serial() per type, so the field order is the stored
 * format.
 */
#include "wyx/3d/texture/lod_character_tex_info.h"

#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CLodCharacterTexInfo::CTexel::serial(IStream &stream)
{
    stream.serial(TextureIndex, U, V, Quality);
}

void CLodCharacterTexInfo::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Width, Height, Texture);
}

} // namespace KV3D
