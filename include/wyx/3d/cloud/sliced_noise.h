#pragma once

#include "wyx/3d/cloud/slice_grid.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

#include <array>
#include <optional>
#include <vector>

namespace KV3D
{

class IDriver;

/// A 3D value noise held as W x H slices of random bytes, each slice with a random texture offset of its own. The
/// slices lie side by side in one alpha texture; a quad samples the noise at any depth by blending, through its vertex
/// alpha, the two slices around it, and adds the result to the target.
///
/// Where the driver has the two-texture cloud shader, one quad samples both slices; otherwise each cell takes two
/// additive quads, which sum to the same.
class CSlicedNoise
{
public:
    /// Borrows the driver for its whole life.
    explicit CSlicedNoise(IDriver *driver);
    CSlicedNoise(const CSlicedNoise &) = delete;
    CSlicedNoise &operator=(const CSlicedNoise &) = delete;
    ~CSlicedNoise();

    /// Sizes are rounded up to powers of two, then kept within 4 to 64. Draws W x H x D bytes, then an offset for each
    /// slice, from the engine's generator. Nothing when already done.
    void init(uint32 width, uint32 height, uint32 depth);

    /// Writes cellsX x cellsY quads of cellW x cellH, from the origin of the target. The texture coordinates of the
    /// noise start at (uStart, vStart) and grow by (du, dv) across a cell, in slices; the depth starts at wStart and
    /// grows by dw over the whole grid, in depths of the noise. A depth that is not a finite number is taken as 0. A
    /// grid of more vertices than 32 bits count warns and is not drawn.
    void renderGrid(uint32 cellsX, uint32 cellsY, uint32 cellW, uint32 cellH, float uStart, float vStart, float wStart,
                    float du, float dv, float dw, float intensity);
    /// Appends one quad at depth w.
    void renderQuad(const std::array<KVMISC::CVector, 4> &positions, const std::array<KVMISC::CUV, 4> &uvs, float w,
                    float intensity);
    /// Draws what was written since the last flush.
    void flush();

    uint32 getWidth() const { return _Width; }
    uint32 getHeight() const { return _Height; }
    uint32 getDepth() const { return _Depth; }
    const CSliceGrid &getGrid() const { return _Grid; }
    bool isSinglePass() const { return _SinglePass; }
    /// Null before `init`.
    CTextureMem *getTexture() const { return _Texture; }
    const KVMISC::CUV &getSliceOffset(uint32 slice) const { return _SliceOffsets.at(slice); }

private:
    /// The slice that depth w falls in, the one after it, and the weight of the first.
    struct CSlicePair
    {
        uint32 First;
        uint32 Second;
        float Weight;
    };
    CSlicePair findSlices(float w) const;
    void reserveVertices(uint32 count);
    void writeQuad(CVertexBufferReadWrite &vertices, const std::array<KVMISC::CVector, 4> &positions,
                   const std::array<KVMISC::CUV, 4> &corners, const CSlicePair &slices, float intensity);

    uint32 _Width = 0;
    uint32 _Height = 0;
    uint32 _Depth = 0;
    CSliceGrid _Grid;
    KVMISC::CCountedPtr<CTextureMem> _Texture;
    float _Intensity = 1;
    std::vector<KVMISC::CUV> _SliceOffsets;
    float _InverseColumns = 1;
    float _InverseRows = 1;
    uint32 _PendingVertices = 0;
    CVertexBuffer _VertexBuffer;
    std::optional<CMaterial> _Material;
    IDriver *_Driver;
    bool _SinglePass;
};

} // namespace KV3D
