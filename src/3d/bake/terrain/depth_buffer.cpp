/*
 * Draws what stops the sun's light into a window of the sun's picture, and tells how much light
 * reaches a point. The order is initDepthBuffer, which fits the window to the zone, then clear,
 * which attaches the caller's pixels, then draw for each face, perhaps expandDepthBuffer, and last
 * the filter test. Projected points have a negative z in front of the sun, whereas pixels hold the
 * positive distance, so comparisons change the sign.
 */
#include "wyx/3d/bake/terrain/depth_buffer.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TObstacle = CTerrainIlluminator::CTriangle;

/// A float no longer tells one pixel from the next beyond this.
constexpr float MaxPixelCoordinate = 1 << 24;

/// A value that is linear over a triangle of the picture.
struct CInterpolated
{
    float AtFirstCorner;
    CVector Gradient;

    CInterpolated(const CTriangle &flat, const float (&values)[3]) : AtFirstCorner(values[0])
    {
        // The gradient is taken in the plane of the picture, so `at` expects an offset in pixels
        // from the first corner.
        flat.computeGradient(values[0], values[1], values[2], Gradient);
    }

    float at(const CVec2 &offset) const { return AtFirstCorner + offset.x * Gradient.x + offset.y * Gradient.y; }
};

/// The alpha test of a textured obstacle. The sun is too far for its perspective to bend the texture.
class CCutOut
{
public:
    // The obstacle must have a texture. Its texels are borrowed, so the texture has to outlive
    // this object.
    CCutOut(const TObstacle &obstacle, const CTriangle &flat)
        : _Obstacle(obstacle), _U(flat, obstacle.U), _V(flat, obstacle.V),
          _Texels(obstacle.Texture->getColors().data()), _Width(sint32(obstacle.Texture->getWidth())),
          _Height(sint32(obstacle.Texture->getHeight()))
    {
    }

    bool stopsLight(const CVec2 &offset) const
    {
        const sint32 column = toTexel(_U.at(offset), _Obstacle.has(TObstacle::ClampU), _Width);
        const sint32 row = toTexel(_V.at(offset), _Obstacle.has(TObstacle::ClampV), _Height);
        return _Texels[size_t(row) * _Width + column].A >= _Obstacle.AlphaTestThreshold;
    }

private:
    static sint32 toTexel(float coordinate, bool clamped, sint32 size)
    {
        // A repeating -0.25 becomes 0.75, texel 6 of 8; a clamped one gives -2 and ends at texel
        // 0.
        const float inside = clamped ? coordinate : coordinate - std::floor(coordinate);
        // The upper limit also catches a coordinate of exactly 1, which would be one texel too
        // far.
        return std::clamp(truncateToInt(inside * float(size)), 0, size - 1);
    }

    const TObstacle &_Obstacle;
    CInterpolated _U;
    CInterpolated _V;
    const CRGBA *_Texels;
    sint32 _Width;
    sint32 _Height;
};

} // namespace

void CDepthBuffer::initDepthBuffer(const CMatrix &lightBasis, const CVector &lightPosition, const CAxisBox &zoneBox,
                                   uint32 resolution, const CTerrainIlluminator::CLightDesc &description)
{
    *this = {};
    WorldToLight.setRot(lightBasis);
    WorldToLight.setPos(lightPosition);
    // Until here the matrix places the light in the world; inverted, it takes world points to the
    // light.
    WorldToLight.invert();
    // The width that the view spans at SunDistance: an angle of 90 degrees at distance 100 gives
    // 200.
    const float side = float(std::tan(double{description.SunFov / 2})) * description.SunDistance * 2;
    Frustum.initCentered(side, side, description.SunDistance, 2 * description.SunDistance);
    Resolution = sint32(resolution);

    CVector min(Empty, Empty, Empty);
    CVector max = -min;
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        // The bits of the number choose the end on each axis: corner 5, binary 101, takes the
        // maximum in x and z and the minimum in y.
        const auto end = [&](uint32 axis) { return corner >> axis & 1 ? zoneBox.getMax() : zoneBox.getMin(); };
        // The window's origin is set only after this loop, so these are pixels of the whole
        // picture.
        const CVector point = transformToDepthBuffer({end(0).x, end(1).y, end(2).z});
        // Written as a negation so that a NaN is refused too, as in the next test.
        if (description.Shadow && !(point.z < 0))
            throw Exception("The zone is not in front of the sun: raise sun_distance or move sun_center");
        if (!(std::abs(point.x) < MaxPixelCoordinate && std::abs(point.y) < MaxPixelCoordinate))
            throw Exception("The zone is too far outside the sun's picture: raise sun_fov or move sun_center");
        min.setComponentMin(min, point);
        max.setComponentMax(max, point);
    }

    // One pixel to spare on each side, for the filter.
    MinX = floorToInt(min.x) - 1;
    MinY = floorToInt(min.y) - 1;
    // With x from 10.3 to 20.2, MinX is 9 and Width is 21 + 1 - 9 = 13.
    Width = ceilToInt(max.x) + 1 - MinX;
    Height = ceilToInt(max.y) + 1 - MinY;
}

CVector CDepthBuffer::transformToDepthBuffer(const CVector &point) const
{
    const CVector local = WorldToLight.mulPoint(point);
    // The sun looks along its negative z, while the frustum takes the depth as its second
    // coordinate.
    const CVector screen = Frustum.project({local.x, -local.z, local.y});
    return {screen.x * float(Resolution) - float(MinX), screen.y * float(Resolution) - float(MinY), local.z};
}

CDepthBuffer::CCorners CDepthBuffer::transformToDepthBuffer(const CTriangle &world) const
{
    return {transformToDepthBuffer(world.V0), transformToDepthBuffer(world.V1), transformToDepthBuffer(world.V2)};
}

// A row of pixels may take a face that ends a little short of it, so the band is widened by a row on each side.
bool CDepthBuffer::mayCover(const CCorners &corners, const CRows &rows) const
{
    const auto &[first, second, third] = corners.At;
    const auto [left, right] = std::minmax({first.x, second.x, third.x});
    const auto [bottom, top] = std::minmax({first.y, second.y, third.y});
    // What reaches behind the sun has no place in its picture.
    const bool inFront = first.z < 0 && second.z < 0 && third.z < 0;
    const bool inWindow = right >= 0 && left <= float(Width) && top >= 0 && bottom <= float(Height);
    return inFront && inWindow && top >= float(rows.Begin) - 1 && bottom <= float(rows.End) + 1;
}

// Keeps in each covered pixel the distance of the face nearest to the sun. `textured` is null for
// a face without an alpha test. Writing stays within `rows`, so bands that do not overlap touch
// different pixels; `scratch` is overwritten by each call.
void CDepthBuffer::draw(const CCorners &projected, const TObstacle *textured, CScratch &scratch, const CRows &rows)
{
    if (!mayCover(projected, rows))
        return;

    const CVector(&corners)[3] = projected.At;
    std::vector<CVec2> &outline = scratch.Polygon.Vertices;
    outline = {CVec2(corners[0]), CVec2(corners[1]), CVec2(corners[2])};
    // Only the rows of the window are walked, however far the face reaches beyond it.
    sint32 firstRow = 0;
    scratch.Polygon.computeBorders(scratch.Rows, firstRow, std::max(0, rows.Begin), std::min(Height, rows.End));
    if (scratch.Rows.empty())
        return;

    const CTriangle flat(outline[0].toVector(), outline[1].toVector(), outline[2].toVector());
    // In perspective 1/z is linear across the picture, and z is not. Halfway between corners at
    // distances 100 and 200 the face is at 133, not 150.
    const CInterpolated inverseZ(flat, {1 / corners[0].z, 1 / corners[1].z, 1 / corners[2].z});
    std::optional<CCutOut> cutOut;
    if (textured)
        cutOut.emplace(*textured, flat);

    const sint32 endRow = std::min({firstRow + sint32(scratch.Rows.size()), Height, rows.End});
    for (sint32 y = std::max({firstRow, 0, rows.Begin}); y < endRow; ++y)
    {
        const auto [left, right] = scratch.Rows[y - firstRow];
        for (sint32 x = std::max(left, 0); x <= std::min(right, Width - 1); ++x)
        {
            const CVec2 offset = CVec2(float(x), float(y)) - outline[0];
            float &pixel = Depths[indexOf(x, y)];
            // A texel that lets light through leaves the pixel to whatever lies behind.
            if (!cutOut || cutOut->stopsLight(offset))
                pixel = std::min(pixel, -1 / inverseZ.at(offset));
        }
    }
}

void CDepthBuffer::clear(std::span<float> pixels)
{
    // The pixels stay the caller's and must last as long as the buffer is drawn to or tested.
    kvassert(pixels.size() == countPixels());
    Depths = pixels;
    std::ranges::fill(Depths, Empty);
}

void CDepthBuffer::expandDepthBuffer(TNeighborhood neighborhood, std::vector<float> &before)
{
    // The value of `neighborhood` is the number of entries used. The first is the pixel itself, so
    // the loop starts at 1, and the sides come before the diagonals.
    static constexpr sint32 offsets[Square][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                                  {-1, -1}, {1, 1},  {1, -1}, {-1, 1}};
    // Reading from a copy spreads each depth by one pixel; in place, it would run on along the
    // row.
    before.assign(Depths.begin(), Depths.end());
    for (uint32 neighbor = 1; neighbor < neighborhood; ++neighbor)
    {
        const auto [dx, dy] = offsets[neighbor];
        // The limits leave out the rows whose neighbour is outside: for dy = -1 the first, for dy
        // = 1 the last.
        for (sint32 y = std::max(0, -dy); y < Height - std::max(0, dy); ++y)
        {
            float *const row = &Depths[indexOf(0, y)];
            const float *const otherRow = &before[indexOf(0, y + dy)];
            for (sint32 x = std::max(0, -dx); x < Width - std::max(0, dx); ++x)
                row[x] = std::min(row[x], otherRow[x + dx]);
        }
    }
}

// Returns the lit share from 0 to 1 for a point in window coordinates. `overflow` is set when a
// pixel outside the window was needed, which counts as lit, and is not reset here.
float CDepthBuffer::testZPercentageCloserFilter(const CVector &point, bool &overflow) const
{
    if (!(std::abs(point.x) < MaxPixelCoordinate && std::abs(point.y) < MaxPixelCoordinate))
    {
        overflow = true;
        return 1;
    }

    // Pixel centres are at halves here: x = 10.7 blends 0.8 of column 10 with 0.2 of column 11.
    const sint32 x = floorToInt(point.x - 0.5f);
    const sint32 y = floorToInt(point.y - 0.5f);
    const float factorX = point.x - (float(x) + 0.5f);
    const float factorY = point.y - (float(y) + 0.5f);

    const auto lit = [&](sint32 column, sint32 row)
    {
        // An obstacle at 100 shades a point at z = -120, since 100 < 120.
        if (contains(column, row))
            return Depths[indexOf(column, row)] < -point.z ? 0.f : 1.f;
        overflow = true;
        return 1.f;
    };
    const auto alongRow = [&](sint32 row) { return (1 - factorX) * lit(x, row) + factorX * lit(x + 1, row); };
    return alongRow(y) * (1 - factorY) + factorY * alongRow(y + 1);
}

} // namespace KV3D
