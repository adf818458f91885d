#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

class IStream;

/// The 18 bytes that start a TGA file.
struct CTgaHeader
{
    static constexpr uint8 TrueColor = 2;
    static constexpr uint8 Grey = 3;
    static constexpr uint8 RunLengthTrueColor = 10;
    static constexpr uint8 RunLengthGrey = 11;

    /// The bit of `Descriptor` that says that the top row comes first.
    static constexpr uint8 TopRowFirst = 0x20;

    uint8 IdentificationLength = 0;
    uint8 ColorMapType = 0;
    uint8 ImageType = 0;
    uint16 ColorMapFirstEntry = 0;
    uint16 ColorMapLength = 0;
    uint8 ColorMapEntryBits = 0;
    uint16 XOrigin = 0;
    uint16 YOrigin = 0;
    uint16 Width = 0;
    uint16 Height = 0;
    uint8 Depth = 0;
    uint8 Descriptor = 0;

    bool isRunLength() const { return ImageType == RunLengthTrueColor || ImageType == RunLengthGrey; }
    bool isGrey() const { return ImageType == Grey || ImageType == RunLengthGrey; }
    bool hasKnownType() const { return ImageType == TrueColor || ImageType == Grey || isRunLength(); }
    bool hasKnownDepth() const { return Depth == 8 || Depth == 16 || Depth == 24 || Depth == 32; }

    /// Whether this is the header of a picture that CBitmap reads. The format has no magic value to go by. A grey
    /// pixel is its grey byte, and at 16 bits an alpha byte after it; wider grey pixels mean nothing.
    bool isSupported() const { return hasKnownType() && hasKnownDepth() && !(isGrey() && Depth > 16); }

    /// Stops after an unknown image type: the data is then no TGA, and may well be shorter than a header.
    void serial(IStream &stream);
};

} // namespace KVMISC
