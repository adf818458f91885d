#pragma once

#include "wyx/3d/container/tess_list.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

class CTessBlock;

/// A place on a patch, in fixed point.
struct CPatchCoord
{
    static constexpr uint32 FractionBits = 15;
    static constexpr uint16 One = 1 << FractionBits;

    uint16 S = 0;
    uint16 T = 0;

    static constexpr CPatchCoord ofCorner(uint32 corner)
    {
        return {corner >= 2 ? One : uint16(0), corner == 1 || corner == 2 ? One : uint16(0)};
    }
    static constexpr CPatchCoord middle(CPatchCoord a, CPatchCoord b)
    {
        return {uint16((a.S + b.S) >> 1), uint16((a.T + b.T) >> 1)};
    }

    /// From 0 to 1.
    constexpr float getS() const { return S * (1.0f / One); }
    constexpr float getT() const { return T * (1.0f / One); }
    constexpr CUV toUV() const { return {getS(), getT()}; }

    constexpr bool operator==(const CPatchCoord &) const = default;
};

/// A vertex of the tessellation, shared by all the faces that meet there, whatever their patch.
class CTessVertex
{
public:
    /// Between the next two, as last drawn. It stays at StartPos in a landscape that is never drawn.
    CVector CurrentPos;
    /// The middle of the edge that was split to make the vertex.
    CVector StartPos;
    /// The true position, on the surface.
    CVector EndPos;
    /// The largest of the faces that were split here.
    float LargestFaceSize = 0;
    float MaxNearLimit = 0;
    /// Where a list of the tessellation's vertices, made by a walk over its leaves, puts this one. The landscape never
    /// reads it; the walk has to tell its own numbers from those that another walk left.
    uint32 ListNumber = 0xFFFFFFFF;

    /// Puts all three positions there.
    void place(const CVector &position) { CurrentPos = StartPos = EndPos = position; }
    /// Updates CurrentPos for the eye.
    void computeGeomorphPos();
};

/// A vertex as one patch draws it in the far passes.
struct CTessFarVertex : CTessListNode
{
    CTessBlock *Block = nullptr;
    sint32 Far0Index = 0;
    sint32 Far1Index = 0;
    CTessVertex *SourceVertex = nullptr;
    CPatchCoord Coord;
};

} // namespace KV3D
