#pragma once

#include "wyx/3d/texture/texture.h"

#include <array>

namespace KV3D
{

/// A cube map. It has no pixels of its own: the driver takes those of the six faces.
class CTextureCube : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureCube)

    static constexpr uint32 NumFaces = 6;

    /// Does not touch the cube.
    void setTexture(uint32 face, ITexture *texture) { _Faces.at(face) = texture; }
    ITexture *getTexture(uint32 face) const { return _Faces.at(face); }

    bool supportSharing() const override;
    std::string getShareName() const override;
    void selectTexture(uint32 index) override;
    bool isSelectable() const override;
    ITexture *buildNonSelectableVersion(uint32 index) override;
    bool isTextureCube() const override { return true; }
    /// Releases the faces that are releasable.
    void release() override;
    /// The first face that is set takes the place, for good, of those that are missing or cannot be made to match it.
    void doGenerate(bool async = false) override;
    void serial(KVMISC::IStream &stream) override;

private:
    /// The faces as generation leaves them: a missing one is the first that is set.
    std::array<KVMISC::CCountedPtr<ITexture>, NumFaces> getNamedFaces() const;

    std::array<KVMISC::CCountedPtr<ITexture>, NumFaces> _Faces;
};

} // namespace KV3D
