#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/types.h"

namespace KV3D
{

/// How one texture stage combines its inputs: a word of small codes, and a colour that it may use as an input.
class CTexEnv
{
public:
    /// Each field's value is the number of its lowest bit. Operators take four bits, the others two.
    enum TField : uint32
    {
        OpRGB = 0,
        SrcArg0RGB = 4,
        OpArg0RGB = 6,
        SrcArg1RGB = 8,
        OpArg1RGB = 10,
        SrcArg2RGB = 12,
        OpArg2RGB = 14,
        OpAlpha = 16,
        SrcArg0Alpha = 20,
        OpArg0Alpha = 22,
        SrcArg1Alpha = 24,
        OpArg1Alpha = 26,
        SrcArg2Alpha = 28,
        OpArg2Alpha = 30
    };

    /// By default the texture modulates the previous stage.
    uint32 Word = 0x99811101;
    KVMISC::CRGBA ConstantColor = KVMISC::CRGBA::White;

    constexpr uint32 get(TField field) const { return Word >> field & getMask(field); }
    /// Keeps the bits of `value` that fit.
    constexpr void set(TField field, uint32 value)
    {
        Word = (Word & ~(getMask(field) << field)) | (value & getMask(field)) << field;
    }

    constexpr bool operator==(const CTexEnv &) const = default;

    void serial(KVMISC::IStream &stream, bool withThirdArguments);

private:
    static constexpr uint32 getMask(TField field) { return field == OpRGB || field == OpAlpha ? 0xF : 0x3; }
};

} // namespace KV3D
