#pragma once

#include "wyx/3d/types.h"

#include <array>
#include <string>

namespace KV3D
{

inline constexpr uint32 KV3D_CTILE_FREE_FLAG = 0x80000000;

/// One ground texture: the names of its pictures.
class CTile
{
public:
    enum TBitmap : sint32
    {
        diffuse,
        additive,
        alpha
    };
    static constexpr std::array<TBitmap, 3> BitmapKinds = {diffuse, additive, alpha};

    /// A free tile is not in use, and its number may be handed out again.
    bool isFree() const { return (_Flags & KV3D_CTILE_FREE_FLAG) != 0; }
    /// Keeps the names.
    void free();

    uint32 getFlags() const { return _Flags; }

    /// Quarter turns of the alpha picture. The field has four bits, so a file may hold more than 3.
    uint8 getRotAlpha() const { return static_cast<uint8>(_Flags & RotationMask); }
    void setRotAlpha(uint8 rot);

    /// Empty when the tile has no picture of that kind. Separators and letter case are the author's.
    const std::string &getBitmapFile(TBitmap kind) const { return _BitmapFile[kind]; }
    /// Also marks the tile as in use.
    void setBitmapFile(TBitmap kind, std::string name);
    void clearBitmapFile(TBitmap kind) { _BitmapFile[kind].clear(); }

    void serial(IStream &stream);

private:
    // Renames pictures without reviving free tiles.
    friend class CTileBank;

    static constexpr uint32 RotationMask = 0xF;

    uint32 _Flags = KV3D_CTILE_FREE_FLAG;
    std::array<std::string, 3> _BitmapFile;
};

} // namespace KV3D
