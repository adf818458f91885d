/*
 * Describes one tile by a file name for each bitmap kind and a flag word with the free mark and
 * the alpha rotation. Setting a name puts the tile in use, and serial brings older records to the
 * current flag layout.
 */
#include "wyx/3d/tile/tile.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <utility>

namespace KV3D
{

namespace
{

constexpr uint32 CurrentVersion = 4;

/// Older records kept the free flag just above their last other flag.
uint32 moveFreeFlag(uint32 flags, uint32 oldFreeFlag)
{
    // With oldFreeFlag 0x100, flags 0x103 keep the low bits 3 and gain KV3D_CTILE_FREE_FLAG; bits
    // above the old flag are dropped.
    return (flags & (oldFreeFlag - 1)) | (flags & oldFreeFlag ? KV3D_CTILE_FREE_FLAG : 0);
}

} // namespace

void CTile::free()
{
    kvassertAs(!isFree(), "(_Flags&=KV3D_CTILE_FREE_FLAG)==0");
    // This wipes the rotation too. The names stay until CTileBank::allocTile empties them.
    _Flags = KV3D_CTILE_FREE_FLAG;
}

void CTile::setRotAlpha(uint8 rot)
{
    kvassertAs(rot < 4, "rot<4");
    _Flags = (_Flags & ~RotationMask) | (rot & RotationMask);
}

void CTile::setBitmapFile(TBitmap kind, std::string name)
{
    _Flags &= ~KV3D_CTILE_FREE_FLAG;
    _BitmapFile[kind] = std::move(name);
}

void CTile::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(CurrentVersion);
    if (version > CurrentVersion)
        throw KVMISC::ENewerStream(stream);

    if (version >= 2)
    {
        stream.serial(_Flags, _BitmapFile);
        if (version < CurrentVersion)
            _Flags = moveFreeFlag(_Flags, version == 2 ? 1u << 8 : 1u << 12);
        return;
    }

    if (version == 1)
        stream.read<bool>();
    _Flags = stream.read<bool>() ? KV3D_CTILE_FREE_FLAG : 0;
    stream.serial(_BitmapFile[diffuse], _BitmapFile[additive]);
    stream.read<std::string>();
    _BitmapFile[alpha].clear();
}

} // namespace KV3D
