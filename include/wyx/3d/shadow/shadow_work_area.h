#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

#include <array>

namespace KV3D
{

class CShadowTexturePool;

/// Two textures divided into square cells, so that the shadows of several casters are blurred in one go.
///
/// A pass is beginPass, beginCell and a caster's drawing for each cell, blur, then copyCell for each.
class CShadowWorkArea
{
public:
    CShadowWorkArea();

    /// Room for `columns` x `rows` cells of `cellSize` texels.
    void resizeWorkTextures(IDriver &driver, const CShadowTexturePool &pool, uint32 columns, uint32 rows,
                            uint32 cellSize);

    void beginPass(IDriver &driver, uint32 cellCount);
    /// Clears the cell and confines drawing to it.
    void beginCell(IDriver &driver, uint32 cell) const;
    /// Also leaves a transparent texel around each cell, which is what clamping repeats outside the shadow.
    void blur(IDriver &driver, uint32 passCount);
    void copyCell(IDriver &driver, uint32 cell, ITexture &target);

private:
    /// In texels of the work textures.
    struct CQuad
    {
        uint32 X = 0;
        uint32 Y = 0;
        uint32 Width = 0;
        uint32 Height = 0;

        std::array<CVector, 4> getCorners() const;
    };

    CQuad getCell(uint32 cell) const;
    CUV toUV(const CVector &texel) const { return {texel.x * _WorkInvWidth, texel.z * _WorkInvHeight}; }
    uint32 getUsedColumns() const;
    uint32 getUsedRows() const;
    void drawInto(IDriver &driver, uint32 workTexture) const;
    void clearCellBorders(IDriver &driver);
    void blurPass(IDriver &driver, uint32 source);

    CVertexBuffer _FillQuads{"CShadowMapManager::_FillQuads"};
    CMaterial _FillMaterial;
    std::array<CCountedPtr<ITexture>, 2> _WorkTextures;
    uint32 _WorkWidth = 0;
    uint32 _WorkHeight = 0;
    float _WorkInvWidth = 0;
    float _WorkInvHeight = 0;
    float _WorkHalfTexelU = 0;
    float _WorkHalfTexelV = 0;
    /// Each reads the work texture of its number, on as many stages as the driver gives a constant colour.
    std::array<CMaterial, 2> _BlurMaterials;
    uint32 _BlurStages = 0;
    CVertexBuffer _BlurQuads{"CShadowMapManager::_BlurQuads"};
    CVertexBuffer _CopyQuads{"CShadowMapManager::_CopyQuads"};
    CMaterial _CopyMaterial;

    uint32 _Columns = 1;
    uint32 _CellSize = 0;
    uint32 _CellCount = 0;
};

} // namespace KV3D
