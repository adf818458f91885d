#pragma once

#include "wyx/misc/types.h"

#include <string>
#include <vector>

namespace KVMISC
{
class CBitmap;
class IStream;
} // namespace KVMISC

/// A ".hlsinfo" file: one colourisable texture with its masks and its named variants.
class CHLSBankTextureInfo
{
public:
    /// A whole DDS file.
    struct CDXTCBitmap
    {
        std::vector<uint8> Bytes;

        /// Compresses an RGBA picture to DXT5 with mip maps.
        void build(const KVMISC::CBitmap &src);
        /// Leaves an empty picture, or throws EStream, when the bytes hold none.
        void buildBitmap(KVMISC::CBitmap &bitmap) const;
        void serial(KVMISC::IStream &stream);
    };

    struct CMaskBitmap
    {
        uint32 Width = 0;
        uint32 Height = 0;
        std::vector<uint8> Pixels;

        /// Takes the red channel of an RGBA picture.
        void build(const KVMISC::CBitmap &src);
        /// An RGBA picture with the mask in all four channels.
        void buildBitmap(KVMISC::CBitmap &bitmap) const;
        /// Throws EInvalidDataStream unless there is one byte for each pixel.
        void serial(KVMISC::IStream &stream);
    };

    struct CShift
    {
        float Hue = 0;        ///< In degrees.
        float Lightness = 0;  ///< From -1 to 1.
        float Saturation = 0; ///< From -1 to 1.

        void serial(KVMISC::IStream &stream);
    };

    struct CInstance
    {
        std::string Name;
        /// One for each mask.
        std::vector<CShift> Shifts;

        void serial(KVMISC::IStream &stream);
    };

    /// Belongs to the producer of the file; the bank does not use it.
    bool Flag = false;
    CDXTCBitmap Base;
    std::vector<CMaskBitmap> Masks;
    std::vector<CInstance> Instances;

    void serial(KVMISC::IStream &stream);
};
