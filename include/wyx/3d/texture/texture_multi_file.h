#pragma once

#include "wyx/3d/texture/texture.h"

#include <string>
#include <vector>

namespace KV3D
{

/// Shows the selected one of several image files.
class CTextureMultiFile : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureMultiFile)

    explicit CTextureMultiFile(uint32 count = 0) : _FileNames(count) {}

    /// New names are empty, and the selection is kept within the list.
    void setNbTextures(uint32 count);
    uint32 getNbTextures() const { return static_cast<uint32>(_FileNames.size()); }
    void setFileName(uint32 index, std::string fileName);
    /// Falls back on name 0 for an index that has none; empty when that fails too.
    const std::string &getFileName(uint32 index) const;

    bool supportSharing() const override { return true; }
    std::string getShareName() const override;
    void selectTexture(uint32 index) override;
    bool isSelectable() const override { return true; }
    ITexture *buildNonSelectableVersion(uint32 index) override;
    void doGenerate(bool async = false) override;
    void serial(KVMISC::IStream &stream) override;

private:
    uint32 _Selected = 0;
    std::vector<std::string> _FileNames;
};

} // namespace KV3D
