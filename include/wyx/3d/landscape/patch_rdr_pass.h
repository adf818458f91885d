#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/tessellation/tile_material.h"
#include "wyx/3d/texture/texture.h"

#include <array>
#include <vector>

namespace KV3D
{

class CMaterial;
class CPatch;
class IDriver;

/// A pair of textures, and all of the landscape that this frame draws with them.
class CPatchRdrPass
{
public:
    /// The loaded tiles that use the pass.
    sint32 RefCount = 0;
    CCountedPtr<ITexture> TextureDiffuse;
    CCountedPtr<ITexture> TextureAlpha;

    std::vector<const CPatch *> Far0Patches;
    std::vector<const CPatch *> Far1Patches;
    /// The head of a list for each tile pass.
    std::array<CTileMaterial::CPass *, KV3D_MAX_TILE_PASS> TileLists{};

    void resetTriList();
};

/// Joins face vectors into one draw call.
class CPassTriArray
{
public:
    CPassTriArray();

    /// Ignores null. The vector must last until the draw.
    void append(const uint32 *faceVector);
    bool empty() const { return _TriCount == 0; }
    /// Draws from the driver's current vertices what was appended, if anything, and forgets it.
    void drawPassTriArray(IDriver &driver, CMaterial &material);

private:
    void fillIndexes();

    std::vector<const uint32 *> _FaceVectors;
    uint32 _TriCount = 0;
    CIndexBuffer _Indexes{"CLandscapeGlobals::PassTriArray"};
};

} // namespace KV3D
