#pragma once

#include "wyx/vesk/compressed_point.h"

#include <vector>

namespace KVVESK
{

/// The distance to a border that has no segment.
inline constexpr float FarDistance = 1e10f;

/// A stretch of a chain at full precision, its vertices in increasing order of x, then y, then z.
struct CSubChain3f
{
    std::vector<CVector> Vertices;
    /// Whether that order is the chain's direction.
    bool Forward = false;
    uint16 Parent = 0;
    uint16 IndexInParent = 0;

    void serial(IStream &stream);
};

/// The same stretch as the queries see it. Edge k runs from vertex k to vertex k + 1.
struct CSubChain
{
    std::vector<CCompressedPoint> Vertices;
    bool Forward = false;
    uint16 Parent = 0;
    uint16 IndexInParent = 0;
    float Length = 0;
    CCompressedPoint Min;
    CCompressedPoint Max;

    /// The indices of the vertices at which the chain comes in and goes out.
    size_t getStartIndex() const { return Forward ? 0 : Vertices.size() - 1; }
    size_t getStopIndex() const { return Forward ? Vertices.size() - 1 : 0; }

    /// Sets everything but `Length`.
    void assignFrom3f(const CSubChain3f &source);
    void computeMinMax();
    /// Whether `Min` and `Max` still bound every vertex, which moving the vertices or a file may have undone.
    bool boxHoldsVertices() const;

    /// Moves the vertices only: `Min` and `Max` stay.
    void translate(const CVector &offset);

    /// Appends the vertices met between edge `from` and edge `to`. A negative `from` starts after the first vertex of
    /// the walk, and a negative `to` goes on to its last.
    void traverse(sint32 from, sint32 to, bool forward, std::vector<CCompressedPoint> &path) const;

    /// To the nearest segment.
    float distance(const CVec2 &point) const;

    void serial(IStream &stream);
};

} // namespace KVVESK
