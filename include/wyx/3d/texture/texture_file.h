#pragma once

#include "wyx/3d/texture/texture.h"

#include <string>

namespace KV3D
{

/// A picture found through the search paths. A missing one becomes a placeholder, with a warning.
class CTextureFile : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureFile)

    CTextureFile() = default;
    explicit CTextureFile(std::string fileName) { setFileName(std::move(fileName)); }

    void setFileName(std::string fileName);
    const std::string &getFileName() const { return _FileName; }

    void setAllowDegradation(bool allow) { _AllowDegradation = allow; }
    void setSupportSharing(bool share) { _SupportSharing = share; }
    /// Pads a picture whose sides are not powers of two, to the right and below, instead of refusing it.
    void setEnlargeToPowerOf2(bool enlarge) { _EnlargeToPowerOf2 = enlarge; }
    bool getEnlargeToPowerOf2() const { return _EnlargeToPowerOf2; }
    /// How many of the largest levels of a compressed file to leave out.
    void setLoadMipMapSkip(uint8 count) { _LoadMipMapSkip = count; }
    uint8 getLoadMipMapSkip() const { return _LoadMipMapSkip; }

    /// Process-wide: lets one-level pictures of any size through. Off by default.
    static void setSupportNonPowerOfTwo(bool supported);

    /// Loads the picture and applies the mask "NAME_usercolor.EXT" if there is one. Throws only for damaged files.
    static void buildBitmapFromFile(KVMISC::CBitmap &dest, const std::string &fileName, bool async = false,
                                    uint8 mipMapSkip = 0, bool enlarge = false);

    bool supportSharing() const override { return _SupportSharing; }
    std::string getShareName() const override;
    bool allowDegradation() const override { return _AllowDegradation; }
    void doGenerate(bool async = false) override;
    void serial(KVMISC::IStream &stream) override;

private:
    std::string _FileName;
    bool _AllowDegradation = true;
    bool _SupportSharing = true;
    bool _EnlargeToPowerOf2 = false;
    uint8 _LoadMipMapSkip = 0;
};

} // namespace KV3D
