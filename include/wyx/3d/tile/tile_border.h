#pragma once

#include "wyx/3d/types.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

/// The outermost pixels of a tile's picture, kept so that an editor can check that a new picture joins the others.
class CTileBorder
{
public:
    /// Rows run left to right, columns top to bottom.
    enum TEdge : sint32
    {
        top,
        bottom,
        left,
        right
    };
    static constexpr size_t EdgeCount = 4;
    static constexpr std::array<TEdge, EdgeCount> Edges = {top, bottom, left, right};

    /// Blue, green, red, alpha.
    using TPixel = std::array<uint8, 4>;

    bool isSet() const { return _Set; }
    sint32 getWidth() const { return _Width; }
    sint32 getHeight() const { return _Height; }

    /// Takes the edges of a picture stored row by row.
    void set(sint32 width, sint32 height, std::span<const TPixel> pixels);
    /// An opaque black picture with these edges; 0 x 0 when the border is not set.
    void get(sint32 &width, sint32 &height, std::vector<TPixel> &pixels) const;
    void clear();

    /// Repeats each edge, as when the picture is laid two by two.
    void doubleLength();
    /// Counter-clockwise.
    void rotateQuarter();

    /// On a difference, `pixel` is its place along the edge and `component` 0 to 3 for red, green, blue, alpha. Edges
    /// of different lengths differ without either being set.
    static bool compare(const CTileBorder &border1, const CTileBorder &border2, TEdge edge1, TEdge edge2, sint32 &pixel,
                        sint32 &component);
    /// Whether the edge is opaque all along.
    static bool allAlphaSet(const CTileBorder &border, TEdge edge, sint32 &pixel, sint32 &component);

    void serial(IStream &stream);

private:
    bool checkEdgeLengths() const;

    bool _Set = false;
    sint32 _Width = 0;
    sint32 _Height = 0;
    std::array<std::vector<TPixel>, EdgeCount> _Borders;
};

} // namespace KV3D
