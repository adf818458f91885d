#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/types.h"

#include <array>

namespace KVMISC
{
class CBitmap;
}

namespace KV3D
{

/// Shifts hue, lightness and saturation through tables, fast enough to recolour textures while they load.
/// `dHue` is in 256ths of a turn; `dLum` and `dSat` are on scales of 0 to 255.
class CFastHLSModifier
{
public:
    /// The first call builds the tables. Neither operation takes a lock.
    static CFastHLSModifier &getInstance();
    static void releaseInstance();

    /// The result is opaque.
    KVMISC::CRGBA hlsToRGB(uint8 hue, uint8 lightness, uint8 saturation) const;

    uint16 modifyColor565(uint16 color, uint8 dHue, sint32 dLum, sint32 dSat) const;

    /// Both recolour level 0 into that of `dst`, which must already have the format and the size of `src` and may be
    /// `src` itself. Alpha is kept. In an RGBA picture the hue stops at the end of the turn instead of wrapping.
    void convertDDSBitmap(KVMISC::CBitmap &dst, const KVMISC::CBitmap &src, uint8 dHue, sint32 dLum, sint32 dSat) const;
    void convertRGBABitmap(KVMISC::CBitmap &dst, const KVMISC::CBitmap &src, uint8 dHue, sint32 dLum,
                           sint32 dSat) const;

private:
    struct CHLS
    {
        uint8 Hue;
        uint8 Lightness;
        uint8 Saturation;
    };

    CFastHLSModifier();

    std::array<KVMISC::CRGBA, 256> _HueTable;
    std::array<CHLS, 65536> _Color16ToHLS;
};

} // namespace KV3D
