#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/rgba.h"

#include <string>

namespace KVMISC
{
class CIntRect;
}

namespace KV3D
{

/// A texture that the user driver made. The driver user deletes it; a material that took it keeps the pixels alive.
class UTexture
{
public:
    enum TWrapMode
    {
        Repeat,
        Clamp,
        WrapModeCount
    };

    enum TUploadFormat
    {
        Auto,
        RGBA8888,
        RGBA4444,
        RGBA5551,
        RGB888,
        RGB565,
        DXTC1,
        DXTC1Alpha,
        DXTC3,
        DXTC5,
        Luminance,
        Alpha,
        AlphaLuminance,
        DsDt,
        UploadFormatCount
    };

    enum TMagFilter
    {
        Nearest,
        Linear,
        MagFilterCount
    };

    enum TMinFilter
    {
        NearestMipMapOff,
        NearestMipMapNearest,
        NearestMipMapLinear,
        LinearMipMapOff,
        LinearMipMapNearest,
        LinearMipMapLinear,
        MinFilterCount
    };

    virtual ~UTexture() = default;

    /// A change of wrap mode asks the driver to set the sampling up again; the same mode again changes nothing.
    virtual void setWrapModeS(TWrapMode mode) = 0;
    virtual void setWrapModeT(TWrapMode mode) = 0;
    virtual TWrapMode getWrapModeS() const = 0;
    virtual TWrapMode getWrapModeT() const = 0;
    virtual void setUploadFormat(TUploadFormat format) = 0;
    virtual TUploadFormat getUploadFormat() const = 0;
    virtual void setFilterMode(TMagFilter magFilter, TMinFilter minFilter) = 0;
    virtual TMagFilter getMagFilter() const = 0;
    virtual TMinFilter getMinFilter() const = 0;
    /// True for the two minification filters that use no mip maps.
    virtual bool isMipMapOff() const = 0;
    virtual bool isMipMapOn() const = 0;
    /// Whether the driver may free the pixels once they are uploaded.
    virtual void setReleasableData(bool releasable) = 0;
    /// Of mip level 0, which must be generated.
    virtual KVMISC::CRGBA getPixelColor(sint32 x, sint32 y) const = 0;
    /// Generates the texture the first time. Null for a cube texture.
    virtual KVMISC::CBitmap *getGeneratedBitmap() = 0;
    virtual void releaseGeneratedBitmap() = 0;
};

/// A texture read from a picture file.
class UTextureFile : public virtual UTexture
{
public:
    /// The next use reads the new file.
    virtual void setImageFile(const std::string &fileName) = 0;
    virtual std::string getImageFile() const = 0;
    virtual bool getAllowDegradation() const = 0;
    virtual void setAllowDegradation(bool allow) = 0;
    /// Copies a picture whose sides are not powers of two onto a canvas of the next powers, in place of resampling it.
    virtual void setPowerOfTwoCanvas(bool on) = 0;
    virtual bool getPowerOfTwoCanvas() const = 0;
};

/// A texture over a block of pixels that the caller fills.
class UTextureMem : public virtual UTexture
{
public:
    /// The block, width × height pixels in the format given at creation; DXTC formats in whole 4 × 4 blocks.
    virtual uint8 *getPixelData() = 0;
    /// Asks for the whole texture to be uploaded again.
    virtual void touchAll() = 0;
    virtual void touchRect(const KVMISC::CIntRect &rect) = 0;
    virtual uint32 getDataWidth() const = 0;
    virtual uint32 getDataHeight() const = 0;
};

} // namespace KV3D
