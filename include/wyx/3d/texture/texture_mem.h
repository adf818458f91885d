#pragma once

#include "wyx/3d/texture/texture.h"

#include <memory>
#include <string>

namespace KV3D
{

/// A texture made from a block of raw pixels, or from the bytes of an image file. Without data, or with raw pixels
/// of the wrong length, it shows the placeholder.
class CTextureMem : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureMem)

    CTextureMem() = default;
    /// The block is not copied. With `deleteData` it comes from `new[]` and the texture frees it.
    CTextureMem(const uint8 *data, uint32 length, bool deleteData, bool isFile = true, uint32 width = 0,
                uint32 height = 0, TPixelFormat format = RGBA);

    /// One opaque white pixel, kept until the process ends.
    static ITexture *getWhitePixelTexture();

    /// Empty means not shared.
    void setShareName(std::string name) { _ShareName = std::move(name); }
    void setAllowDegradation(bool allow) { _AllowDegradation = allow; }

    const uint8 *getPointer() const { return _Block; }
    uint32 getLength() const { return _Length; }
    bool isFile() const { return _IsFile; }
    uint32 getImageWidth() const { return _ImageWidth; }
    uint32 getImageHeight() const { return _ImageHeight; }

    bool supportSharing() const override { return !_ShareName.empty(); }
    std::string getShareName() const override;
    bool allowDegradation() const override { return _AllowDegradation; }
    void doGenerate(bool async = false) override;
    /// Throws EStream: there is no stored form.
    void serial(KVMISC::IStream &stream) override;

private:
    const uint8 *_Block = nullptr;
    std::unique_ptr<const uint8[]> _OwnedBlock;
    uint32 _Length = 0;
    bool _IsFile = false;
    bool _AllowDegradation = false;
    std::string _ShareName;
    TPixelFormat _ImageFormat = RGBA;
    uint32 _ImageWidth = 0;
    uint32 _ImageHeight = 0;
};

} // namespace KV3D
