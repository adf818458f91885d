#pragma once

#include "wyx/3d/texture/texture.h"

namespace KV3D
{

/// A texture whose bitmap is whatever its owner makes of it.
class CTextureBlank : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureBlank)

    void doGenerate(bool /*async*/ = false) override {}
};

} // namespace KV3D
