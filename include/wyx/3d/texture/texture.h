#pragma once

#include "wyx/3d/driver/driver_infos.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/int_rect.h"
#include "wyx/misc/stream/streamable.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

/// A heading of the driver's report on texture memory.
class CTextureUsageCategory : public KVMISC::CRefCount
{
public:
    explicit CTextureUsageCategory(std::string name) : Name(std::move(name)) {}

    std::string Name;
};

/// A bitmap that knows how to fill itself, with the settings under which a driver uploads and samples it.
/// Held through CCountedPtr. The upload formats hide the bitmap's pixel formats of the same name.
class ITexture : public KVMISC::CBitmap, public KVMISC::CRefCount, public KVMISC::IStreamable
{
public:
    enum UploadFormat : sint32
    {
        Auto, ///< The driver chooses from the pixel format.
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

    enum WrapMode : sint32
    {
        Repeat,
        Clamp,
        WrapModeCount
    };

    enum MagFilter : sint32
    {
        Nearest,
        Linear,
        MagFilterCount
    };

    enum MinFilter : sint32
    {
        NearestNoMipMap,
        NearestMipMapNearest,
        NearestMipMapLinear,
        LinearNoMipMap,
        LinearMipMapNearest,
        LinearMipMapLinear,
        MinFilterCount
    };

    ITexture() = default;
    /// Copies take the settings only, with how grey pictures load but not the pixels or the category, and are touched.
    ITexture(const ITexture &other) : CBitmap(), CRefCount(), IStreamable() { *this = other; }
    ITexture &operator=(const ITexture &other);
    ~ITexture() override;

    // Settings. Files may hold values outside the enumerations.

    void setUploadFormat(UploadFormat format);
    UploadFormat getUploadFormat() const { return _UploadFormat; }
    void setWrapS(WrapMode mode) { changeSampling(_WrapS, mode); }
    void setWrapT(WrapMode mode) { changeSampling(_WrapT, mode); }
    WrapMode getWrapS() const { return _WrapS; }
    WrapMode getWrapT() const { return _WrapT; }
    virtual void setFilterMode(MagFilter magFilter, MinFilter minFilter);
    MagFilter getMagFilter() const { return _MagFilter; }
    MinFilter getMinFilter() const { return _MinFilter; }
    bool mipMapOn() const { return _MinFilter != NearestNoMipMap && _MinFilter != LinearNoMipMap; }
    void setRenderTarget(bool on);
    bool getRenderTarget() const { return _RenderTarget; }
    /// Whether the pixels may be freed once they have been used.
    void setReleasable(bool releasable) { _Releasable = releasable; }
    bool getReleasable() const { return _Releasable; }
    void setUsageCategory(CTextureUsageCategory *category) { _UsageCategory = category; }
    const CTextureUsageCategory *getUsageCategory() const { return _UsageCategory; }

    // Pixels

    /// Fills the bitmap unless it is up to date. `async` is set on the loading thread.
    void generate(bool async = false);
    bool isGenerated() const { return _Generated; }
    virtual void doGenerate(bool async = false) = 0;
    /// Frees the pixels.
    virtual void release();
    void releaseIfReleasable();

    /// All of the texture must be generated and uploaded again.
    void touch();
    /// Only this much of it. Not for shared or cube textures.
    void touchRect(const KVMISC::CIntRect &rect);
    bool touched() const { return _Touched; }
    bool isAllInvalidated() const { return _Touched && _TouchedRects.empty(); }
    const std::vector<KVMISC::CIntRect> &getTouchedRects() const { return _TouchedRects; }

    // What kind of texture this is

    /// Textures that support sharing and have the same share name hold the same picture.
    virtual bool supportSharing() const { return false; }
    virtual std::string getShareName() const { return {}; }
    virtual bool allowDegradation() const { return false; }
    /// A selectable texture shows one of several pictures.
    virtual void selectTexture(uint32 /*index*/) {}
    virtual bool isSelectable() const { return false; }
    /// A texture that always shows that picture: this one if it is not selectable, else a new one. Hold it counted.
    virtual ITexture *buildNonSelectableVersion(uint32 /*index*/) { return this; }
    virtual bool isTextureCube() const { return false; }
    virtual bool isBumpMap() const { return false; }
    virtual bool isSpecialKind() const { return false; }

    /// What naming, generating and releasing this texture costs, in bytes: those of its share name, and for a texture
    /// made of others, all that they unfold into, where a member named twice counts twice. Known once it is read.
    uint64 getUnfoldedSize() const;

    void serial(KVMISC::IStream &stream) override;

    // For the driver

    /// After the upload, since `doGenerate` reads the rectangles.
    void clearTouched();
    bool filterOrWrapTouched() const { return _FilterOrWrapTouched; }
    void clearFilterOrWrapTouched() { _FilterOrWrapTouched = false; }
    /// Null while no driver holds the texture.
    ITextureDrvInfos *getDriverTexture() const { return DrvLink ? DrvLink->DrvTexture.get() : nullptr; }
    /// Forces a fresh set-up.
    void releaseDriverSetup() { DrvLink.kill(); }

    KVMISC::CWeakRefPtr<CTextureDrvLink> DrvLink;

protected:
    /// For a texture made of others, once it has read them: claims what they unfold into from the stream, so that a
    /// small file whose members name the same members over and over throws EStreamOverflow instead of taking hours.
    void claimUnfoldedSize(KVMISC::IStream &stream, std::span<const KVMISC::CCountedPtr<ITexture>> members);

private:
    template <class T>
    void changeSampling(T &setting, T value)
    {
        _FilterOrWrapTouched = _FilterOrWrapTouched || setting != value;
        setting = value;
    }

    bool _Touched = false;
    bool _FilterOrWrapTouched = false;
    bool _Generated = false;
    bool _Releasable = true;
    bool _RenderTarget = false;
    UploadFormat _UploadFormat = Auto;
    WrapMode _WrapS = Repeat;
    WrapMode _WrapT = Repeat;
    MinFilter _MinFilter = LinearMipMapLinear;
    MagFilter _MagFilter = Linear;
    KVMISC::CCountedPtr<CTextureUsageCategory> _UsageCategory;
    std::vector<KVMISC::CIntRect> _TouchedRects;
    /// Zero until the members are read, and for a texture that has none.
    uint64 _UnfoldedSize = 0;
};

} // namespace KV3D
