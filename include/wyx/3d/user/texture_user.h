#pragma once

#include "wyx/3d/texture/texture.h"
#include "wyx/3d/user/u_texture.h"
#include "wyx/misc/container/smart_ptr.h"

#include <memory>
#include <optional>

namespace KV3D
{

class CTextureFile;
class CTextureMem;

/// Holds one reference on an engine texture.
class CTextureUser : public virtual UTexture
{
public:
    CTextureUser() = default;
    explicit CTextureUser(ITexture *texture);
    CTextureUser(const CTextureUser &) = delete;
    CTextureUser &operator=(const CTextureUser &) = delete;

    ITexture *getEngineTexture() const { return _Texture; }
    /// The engine texture of a texture user; null for anything else.
    static ITexture *engineTextureOf(UTexture *texture);

    void setWrapModeS(TWrapMode mode) override;
    void setWrapModeT(TWrapMode mode) override;
    TWrapMode getWrapModeS() const override;
    TWrapMode getWrapModeT() const override;
    void setUploadFormat(TUploadFormat format) override;
    TUploadFormat getUploadFormat() const override;
    void setFilterMode(TMagFilter magFilter, TMinFilter minFilter) override;
    TMagFilter getMagFilter() const override;
    TMinFilter getMinFilter() const override;
    bool isMipMapOff() const override;
    bool isMipMapOn() const override { return !isMipMapOff(); }
    void setReleasableData(bool releasable) override;
    KVMISC::CRGBA getPixelColor(sint32 x, sint32 y) const override;
    KVMISC::CBitmap *getGeneratedBitmap() override;
    void releaseGeneratedBitmap() override;

protected:
    void setEngineTexture(ITexture *texture) { _Texture = texture; }
    /// Drops the modified rectangles and asks for the whole texture again.
    void touchWhole();

private:
    CCountedPtr<ITexture> _Texture;
};

class CTextureFileUser final : public CTextureUser, public UTextureFile
{
public:
    /// Degradation is off for textures that a user names.
    explicit CTextureFileUser(const std::string &fileName);

    void setImageFile(const std::string &fileName) override;
    std::string getImageFile() const override;
    bool getAllowDegradation() const override;
    void setAllowDegradation(bool allow) override;
    void setPowerOfTwoCanvas(bool on) override;
    bool getPowerOfTwoCanvas() const override;

private:
    CTextureFile &file() const;
};

class CTextureMemUser final : public CTextureUser, public UTextureMem
{
public:
    /// `format` is one of the nine pixel formats of CBitmap; another asserts and leaves the texture empty.
    CTextureMemUser(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format);

    /// The bytes a block of that size needs: 64-bit, DXTC sides rounded up to whole 4 × 4 blocks, the largest number
    /// beyond 64 bits. Nothing for an unknown format.
    static std::optional<uint64> blockSize(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format);

    uint8 *getPixelData() override;
    void touchAll() override { touchWhole(); }
    void touchRect(const KVMISC::CIntRect &rect) override;
    uint32 getDataWidth() const override { return _Width; }
    uint32 getDataHeight() const override { return _Height; }

private:
    uint32 _Width;
    uint32 _Height;
};

} // namespace KV3D
