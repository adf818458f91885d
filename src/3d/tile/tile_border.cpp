/*
 * Keeps the four edge lines of a tile picture, so that tiles can be matched without their inner
 * pixels. set cuts the edges out of a full picture, get paints them back onto a black one, and the
 * comparisons report the first pixel and component that fail. Top and bottom hold _Width pixels,
 * left and right _Height, and changes to the edges have to keep these lengths in step.
 */
#include "wyx/3d/tile/tile_border.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace KV3D
{

namespace
{

constexpr sint32 AlphaComponent = 3;

/// Where red, green, blue and alpha lie in a pixel.
constexpr size_t ByteOfComponent[] = {2, 1, 0, 3};

} // namespace

void CTileBorder::set(sint32 width, sint32 height, std::span<const TPixel> pixels)
{
    // The product is formed in 64 bits, as two large sides would overflow 32 bits and might match
    // by accident.
    const bool filled = std::ssize(pixels) == sint64{width} * height;
    kvassertAs(width > 0, "width>0");
    kvassertAs(height > 0, "height>0");
    kvassertAs(filled, "(sint)array.size()==width*height");
    if (width <= 0 || height <= 0 || !filled)
        return;

    clear();
    _Set = true;
    _Width = width;
    _Height = height;
    // Rows follow one another from the top, so the first width pixels are the top edge and the
    // last width the bottom one. Each corner pixel is stored in two edges.
    _Borders[top].assign(pixels.begin(), pixels.begin() + width);
    _Borders[bottom].assign(pixels.end() - width, pixels.end());
    // At width 4 the rows start at 0, 4 and 8, and the right edge takes pixels 3, 7 and 11.
    for (size_t row = 0; row < pixels.size(); row += width)
    {
        _Borders[left].push_back(pixels[row]);
        _Borders[right].push_back(pixels[row + width - 1]);
    }
}

bool CTileBorder::checkEdgeLengths() const
{
    // This relies on the order of TEdge, where top and bottom come before left.
    const auto fits = [this](TEdge edge) { return std::ssize(_Borders[edge]) == (edge < left ? _Width : _Height); };
    kvassertAs(fits(bottom), "_Borders[bottom].size()==(uint)_Width");
    kvassertAs(fits(top), "_Borders[top].size()==(uint)_Width");
    kvassertAs(fits(left), "_Borders[left].size()==(uint)_Height");
    kvassertAs(fits(right), "_Borders[right].size()==(uint)_Height");
    return _Width > 0 && _Height > 0 && std::ranges::all_of(Edges, fits);
}

void CTileBorder::get(sint32 &width, sint32 &height, std::vector<TPixel> &pixels) const
{
    // The outputs are emptied first, so an unset border or one with wrong lengths yields an empty
    // picture and no old data.
    width = height = 0;
    pixels.clear();
    if (!_Set || !checkEdgeLengths())
        return;

    width = _Width;
    height = _Height;
    pixels.assign(_Borders[top].size() * _Borders[left].size(), TPixel{0, 0, 0, 255});
    std::ranges::copy(_Borders[top], pixels.begin());
    std::ranges::copy(_Borders[bottom], pixels.end() - width);
    for (size_t row = 0; row < _Borders[left].size(); ++row)
    {
        pixels[row * width] = _Borders[left][row];
        pixels[row * width + width - 1] = _Borders[right][row];
    }
}

void CTileBorder::clear()
{
    // Width and height keep their old values; _Set tells whether they mean anything.
    _Set = false;
    for (std::vector<TPixel> &edge : _Borders)
        edge.clear();
}

void CTileBorder::doubleLength()
{
    for (std::vector<TPixel> &edge : _Borders)
    {
        // The copy is needed because a vector must not insert a range of its own elements.
        const std::vector<TPixel> once = edge;
        edge.insert(edge.end(), once.begin(), once.end());
    }
    // Doubling in 64 bits avoids signed overflow. A width of 2^30 then wraps to a negative number,
    // which checkEdgeLengths refuses.
    _Width = static_cast<sint32>(sint64{_Width} * 2);
    _Height = static_cast<sint32>(sint64{_Height} * 2);
}

void CTileBorder::rotateQuarter()
{
    // Top and bottom run the other way once they stand upright, so they are reversed before the
    // move. The braced list copies all four edges before any is replaced.
    std::ranges::reverse(_Borders[top]);
    std::ranges::reverse(_Borders[bottom]);
    _Borders = {_Borders[right], _Borders[left], _Borders[top], _Borders[bottom]};
    std::swap(_Width, _Height);
}

bool CTileBorder::compare(const CTileBorder &border1, const CTileBorder &border2, TEdge edge1, TEdge edge2,
                          sint32 &pixel, sint32 &component)
{
    kvassert(border1.isSet());
    kvassert(border2.isSet());
    const std::vector<TPixel> &first = border1._Borders[edge1];
    const std::vector<TPixel> &second = border2._Borders[edge2];
    // Unequal lengths return false without writing pixel or component, so a caller should give
    // both a value beforehand.
    if (first.size() != second.size())
        return false;

    const auto [a, b] = std::ranges::mismatch(first, second);
    if (a == first.end())
        return true;
    pixel = static_cast<sint32>(a - first.begin());
    component = 0;
    // The loop ends because the two pixels are known to differ. If only byte 0 differs, component
    // stops at 2, which is blue.
    while ((*a)[ByteOfComponent[component]] == (*b)[ByteOfComponent[component]])
        ++component;
    return false;
}

bool CTileBorder::allAlphaSet(const CTileBorder &border, TEdge edge, sint32 &pixel, sint32 &component)
{
    kvassert(border.isSet());
    const std::vector<TPixel> &pixels = border._Borders[edge];
    // Alpha is component 3 and also byte 3, so the same constant serves as index into the pixel.
    // pixel is written only on failure.
    component = AlphaComponent;
    const auto found = std::ranges::find_if(pixels, [](const TPixel &value) { return value[AlphaComponent] != 255; });
    if (found == pixels.end())
        return true;
    pixel = static_cast<sint32>(found - pixels.begin());
    return false;
}

void CTileBorder::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Set, _Width, _Height, _Borders);
}

} // namespace KV3D
