// Rasterisation of 2D polygons into one span a row.

#include "polygon_sides.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace KVMISC
{
namespace
{

using TRow = CPolygon2D::TBorders::value_type;

constexpr TRow EmptyRow{1, 0};

/// Positions along an edge have 16 bits of fraction.
constexpr int FractionBits = 16;
constexpr sint64 AlmostOne = (1 << FractionBits) - 1;

/// Saturates far enough from the limits that stepping cannot overflow.
sint64 toFixed(float value)
{
    constexpr float limit = 0x1p40f;
    return std::isnan(value) ? 0 : static_cast<sint64>(std::clamp(value, -limit, limit) * (1 << FractionBits));
}

sint32 toColumn(sint64 fixed)
{
    using TLimits = std::numeric_limits<sint32>;
    return static_cast<sint32>(std::clamp<sint64>(fixed >> FractionBits, TLimits::min(), TLimits::max()));
}

bool isInteger(float value)
{
    return value == std::floor(value);
}

bool canRasterise(const std::vector<CVec2> &vertices)
{
    constexpr float limit = 1 << 24;
    const auto inRange = [](const CVec2 &v) { return std::abs(v.x) <= limit && std::abs(v.y) <= limit; };
    return !vertices.empty() && std::ranges::all_of(vertices, inRange);
}

/// A rising edge, and where it meets the horizontal grid lines.
struct CRisingEdge
{
    CVec2 From;
    CVec2 To;
    sint64 FirstCrossing;
    sint64 Step;

    CRisingEdge(const CVec2 &from, const CVec2 &to) : From(from), To(to)
    {
        const float slope = to.y != from.y ? (to.x - from.x) / (to.y - from.y) : 0;
        FirstCrossing = toFixed((std::ceil(from.y) - from.y) * slope + from.x);
        Step = toFixed(slope);
    }

    /// x on the grid line `y`, which is not below the edge's start.
    sint64 crossingAt(sint32 y) const { return FirstCrossing + Step * (y - ceilToInt(From.y)); }

    /// Whether the edge moves away from the inside of the polygon as it rises.
    bool widens(bool isRightSide) const { return (To.x >= From.x) == isRightSide; }
};

void scanPoints(const CRisingEdge &edge, bool isRightSide, std::span<TRow> rows, sint32 minimumY)
{
    // The rows may be a window of those that the polygon covers.
    const sint32 endY = std::min(ceilToInt(edge.To.y), minimumY + static_cast<sint32>(rows.size()));
    for (sint32 y = std::max(ceilToInt(edge.From.y), minimumY); y < endY; ++y)
    {
        TRow &row = rows[y - minimumY];
        if (isRightSide)
            row.second = toColumn(edge.crossingAt(y));
        else
            row.first = toColumn(edge.crossingAt(y) + AlmostOne);
    }
}

/// Pushes each row out to the outermost point of the edge within it.
void scanTouchedCells(const CRisingEdge &edge, bool isRightSide, std::span<TRow> rows, sint32 minimumY)
{
    const sint32 firstY = floorToInt(edge.From.y);
    const sint32 lastY = ceilToInt(edge.To.y) - 1;
    // The rows may be a window of those that the polygon covers.
    const sint32 windowEnd = minimumY + static_cast<sint32>(rows.size());
    for (sint32 y = std::max(firstY, minimumY); y <= lastY && y < windowEnd; ++y)
    {
        sint32 column = 0;
        if (edge.widens(isRightSide))
            column = y == lastY ? floorToInt(edge.To.x) : toColumn(edge.crossingAt(y + 1));
        else
            column = y == firstY ? floorToInt(edge.From.x) : toColumn(edge.crossingAt(y));

        TRow &row = rows[y - minimumY];
        if (isRightSide)
            row.second = std::max(row.second, column);
        else
            row.first = std::min(row.first, column);
    }
}

/// Pulls each row in to the innermost point of the edge within it.
void scanCoveredCells(const CRisingEdge &edge, bool isRightSide, std::span<TRow> rows, sint32 minimumY)
{
    const auto insideOfVertex = [&](const CVec2 &v) { return isRightSide ? floorToInt(v.x) - 1 : ceilToInt(v.x); };
    const auto insideOfCrossing = [&](sint32 y)
    { return toColumn(edge.crossingAt(y) + (isRightSide ? -AlmostOne : AlmostOne)); };

    const sint32 firstY = floorToInt(edge.From.y);
    const sint32 lastY = ceilToInt(edge.To.y) - 1;
    for (sint32 y = firstY; y <= lastY; ++y)
    {
        const bool startsInRow = y == firstY && !isInteger(edge.From.y);
        sint32 column = 0;
        if (edge.widens(isRightSide))
            column = startsInRow ? insideOfVertex(edge.From) : insideOfCrossing(y);
        else
            column = y == lastY && !startsInRow ? insideOfVertex(edge.To) : insideOfCrossing(y + 1);

        TRow &row = rows[y - minimumY];
        if (isRightSide)
            row.second = std::min(row.second, column);
        else
            row.first = std::max(row.first, column);
    }
}

template <class Real, class Scan>
void scanSides(const std::vector<CVec2> &vertices, Scan scan, std::span<TRow> rows, sint32 minimumY)
{
    CPolygonSides(vertices).forEachEdge<Real>(
        [&](const CVec2 &from, const CVec2 &to, bool isRightSide) {
            scan({from, to}, isRightSide, rows, minimumY);
        });
}

} // namespace

void CPolygon2D::computeBorders(TBorders &borders, sint32 &minimumY) const
{
    computeBorders(borders, minimumY, std::numeric_limits<sint32>::min(), std::numeric_limits<sint32>::max());
}

void CPolygon2D::computeBorders(TBorders &borders, sint32 &minimumY, sint32 firstRow, sint32 endRow) const
{
    borders.clear();
    if (Vertices.size() < 3 || !canRasterise(Vertices))
        return;
    CVec2 min;
    CVec2 max;
    getBoundingRect(min, max);

    minimumY = std::max(ceilToInt(min.y), firstRow);
    const sint32 end = std::min(ceilToInt(max.y), endRow);
    if (end <= minimumY)
        return;
    borders.resize(end - minimumY);
    scanSides<float>(Vertices, scanPoints, borders, minimumY);
}

void CPolygon2D::computeOuterBorders(TBorders &borders, sint32 &minimumY) const
{
    computeOuterBorders(borders, minimumY, std::numeric_limits<sint32>::min(), std::numeric_limits<sint32>::max());
}

void CPolygon2D::computeOuterBorders(TBorders &borders, sint32 &minimumY, sint32 firstRow, sint32 endRow) const
{
    borders.clear();
    minimumY = -1;
    if (!canRasterise(Vertices))
        return;
    CVec2 min;
    CVec2 max;
    getBoundingRect(min, max);

    const sint32 first = std::max(floorToInt(min.y), firstRow);
    const sint32 last = std::min(floorToInt(max.y), endRow - 1);
    if (first > last)
        return;
    minimumY = first;
    if (min.y == max.y)
    {
        borders.emplace_back(floorToInt(min.x), floorToInt(max.x));
        return;
    }
    // Rows start empty, also those of a polygon without width on a column's border, where ceil and floor agree.
    const sint32 left = floorToInt(min.x);
    borders.assign(last - first + 1, {std::max(ceilToInt(max.x), left + 1), left});
    scanSides<double>(Vertices, scanTouchedCells, borders, minimumY);
}

void CPolygon2D::computeInnerBorders(TBorders &borders, sint32 &minimumY) const
{
    borders.clear();
    minimumY = -1;
    if (!canRasterise(Vertices))
        return;
    CVec2 min;
    CVec2 max;
    getBoundingRect(min, max);
    if (min.y == max.y)
        return;

    minimumY = floorToInt(min.y);
    borders.assign(ceilToInt(max.y) - minimumY, {floorToInt(min.x) - 1, ceilToInt(max.x)});
    scanSides<double>(Vertices, scanCoveredCells, borders, minimumY);
    if (!isInteger(min.y))
        borders.front() = EmptyRow;
    if (!isInteger(max.y))
        borders.back() = EmptyRow;
}

void CPolygon2D::checkValidBorders() const
{
    for (size_t k = 0; k < Vertices.size(); ++k)
    {
        kvassert(Vertices[k].x >= -32000.f);
        kvassert(Vertices[k].x < 32000.f);
        kvassert(Vertices[k].y >= -32000.f);
        kvassert(Vertices[k].y < 32000.f);
    }
}

} // namespace KVMISC
