#pragma once

#include "wyx/3d/texture/texture.h"

namespace KV3D
{

/// Stands in for a tile without a picture: a frame, with an arrow that shows how the tile is turned.
class CTextureCross : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureCross)

    void doGenerate(bool async = false) override;
    /// Reports an assertion: there is no stored form.
    void serial(KVMISC::IStream &stream) override;
};

} // namespace KV3D
