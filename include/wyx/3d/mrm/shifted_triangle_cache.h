#pragma once

#include "wyx/3d/driver/index_buffer.h"

#include <vector>

namespace KV3D
{

class CMaterial;
class CRawSkinCache;
class IDriver;

/// The triangles of a skin, over the place that its vertices took in the stream that it shares with other skins.
class CShiftedTriangleCache
{
public:
    /// The shifted indices must fit 16 bits.
    CShiftedTriangleCache(const CRawSkinCache &skin, uint32 baseVertex);

    bool isFor(const CRawSkinCache &skin, uint32 baseVertex) const;
    void renderPass(IDriver &driver, uint32 pass, CMaterial &material);

private:
    struct CShiftedPassRange
    {
        uint32 FirstIndex;
        uint32 NumTriangles;
    };

    CIndexBuffer _RawIndices{"CShiftedTriangleCache"};
    std::vector<CShiftedPassRange> _PassRanges;
    uint32 _CachedLod;
    uint32 _DataVersion;
    uint32 _BaseVertex;
};

} // namespace KV3D
