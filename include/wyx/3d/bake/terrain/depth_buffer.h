#pragma once

#include "wyx/3d/bake/terrain_illuminator.h"
#include "wyx/3d/driver/frustum.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/polygon_2d.h"

#include <limits>
#include <span>
#include <vector>

namespace KV3D
{

/// A shadow map: how far the nearest obstacle is from one position of the sun. It stores only the window of the
/// sun's picture in which a zone appears.
class CDepthBuffer
{
public:
    static constexpr float Empty = std::numeric_limits<float>::max();

    /// Neighbourhoods for `expandDepthBuffer`, by their number of pixels.
    enum TNeighborhood : uint32
    {
        Cross = 5,
        Square = 9
    };

    /// What a thread keeps from one triangle to the next, so that drawing allocates nothing.
    struct CScratch
    {
        KVMISC::CPolygon2D Polygon;
        KVMISC::CPolygon2D::TBorders Rows;
    };

    /// Rows of the window, from Begin up to End.
    struct CRows
    {
        sint32 Begin;
        sint32 End;
    };

    /// A triangle's corners as `transformToDepthBuffer` gives them.
    struct CCorners
    {
        CVector At[3];
    };

    /// Row by row from the top, which has the greatest y. Borrowed from the caller of `clear`, and empty until then.
    std::span<float> Depths;
    CFrustum Frustum;
    CMatrix WorldToLight;
    /// Pixels across the whole frustum, and the window among them.
    sint32 Resolution = 0;
    sint32 MinX = 0;
    sint32 MinY = 0;
    sint32 Width = 0;
    sint32 Height = 0;

    /// Places the window. The third axis of `lightBasis` points at the sun. Throws Exception when the zone is not
    /// wholly in front of the sun or the window is out of all proportion.
    void initDepthBuffer(const CMatrix &lightBasis, const CVector &lightPosition, const KVMISC::CAxisBox &zoneBox,
                         uint32 resolution, const CTerrainIlluminator::CLightDesc &description);
    uint64 countPixels() const { return uint64(Width) * uint64(Height); }
    /// Takes `pixels`, countPixels() of them, and empties them.
    void clear(std::span<float> pixels);

    /// The pixel in the window, and the negated depth.
    CVector transformToDepthBuffer(const CVector &point) const;
    CCorners transformToDepthBuffer(const KVMISC::CTriangle &world) const;

    /// Draws the part of the obstacle that lies in `rows`, from its corners as transformed above: threads that draw
    /// rows apart transform them once between them. Threads may draw at once in rows apart, and the result is a
    /// minimum, whatever the order of the triangles.
    void renderTriangle(const CTerrainIlluminator::CTriangle &obstacle, const CCorners &corners, CScratch &scratch,
                        const CRows &rows)
    {
        draw(corners, obstacle.Texture ? &obstacle : nullptr, scratch, rows);
    }
    /// The same for an opaque face.
    void renderTriangle(const KVMISC::CTriangle &face, CScratch &scratch, const CRows &rows)
    {
        draw(transformToDepthBuffer(face), nullptr, scratch, rows);
    }
    /// Gives each pixel the nearest depth of its neighbourhood. `before` is scratch, kept so that a thread that expands
    /// buffer after buffer allocates nothing.
    void expandDepthBuffer(TNeighborhood neighborhood, std::vector<float> &before);

    /// How much of the four pixels around a transformed point sees the sun, from 0 to 1. A pixel outside the window
    /// does, and raises `overflow`.
    float testZPercentageCloserFilter(const CVector &point, bool &overflow) const;

private:
    size_t indexOf(sint32 x, sint32 y) const { return x + size_t(Height - y - 1) * Width; }
    bool contains(sint32 x, sint32 y) const { return x >= 0 && x < Width && y >= 0 && y < Height; }
    bool mayCover(const CCorners &corners, const CRows &rows) const;
    /// `textured` is null or the obstacle whose alpha test applies.
    void draw(const CCorners &corners, const CTerrainIlluminator::CTriangle *textured, CScratch &scratch,
              const CRows &rows);
};

} // namespace KV3D
