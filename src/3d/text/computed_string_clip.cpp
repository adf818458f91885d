/*
 * Appends the selected quads of a laid-out string to a shared vertex buffer, cut to a clip box in
 * window pixels. Both draw methods turn window fractions into pixels with CPlacement and hand over
 * to appendClipped(), which writes behind the quads already there and raises NumQuads. The
 * unprojected variant then goes over just the vertices it added and moves them from pixels into
 * the world. Nothing is drawn here: the quads wait in the buffer for a flush.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/text/computed_string.h"
#include "wyx/3d/text/render_string_buffer.h"

#include <array>

using KVMISC::CUV;

namespace KV3D
{

namespace
{

constexpr uint32 VerticesPerQuad = CComputedString::VerticesPerQuad;

/// In pixels.
struct CBox
{
    float XMin;
    float ZMin;
    float XMax;
    float ZMax;

    // Boxes that only touch do not miss each other, so a quad that ends on the clip edge passes
    // and may be cut to no width.
    bool misses(const CBox &other) const
    {
        return other.XMin > XMax || other.XMax < XMin || other.ZMin > ZMax || other.ZMax < ZMin;
    }

    // The slack widens this box on all four sides: with 0.001, a string that ends at 100.0005 is
    // held by a box that ends at 100.
    bool holds(const CBox &other, float slack) const
    {
        return other.XMin >= XMin - slack && other.XMax <= XMax + slack && other.ZMin >= ZMin - slack &&
               other.ZMax <= ZMax + slack;
    }
};

/// Where a string goes in the window and what may be seen of it, in pixels.
struct CPlacement
{
    float WindowWidth;
    float WindowHeight;
    CVector Origin;
    CBox Clip;

    // Takes fractions of the window: x = 0.5 in a window 800 wide becomes 400. The vertical
    // fraction lands in z, as text lies in the x-z plane.
    CPlacement(const IDriver &driver, float x, float y, float xMin, float yMin, float xMax, float yMax)
    {
        uint32 width = 0;
        uint32 height = 0;
        driver.getWindowSize(width, height);
        WindowWidth = static_cast<float>(width);
        WindowHeight = static_cast<float>(height);
        Origin = {x * WindowWidth, 0, y * WindowHeight};
        Clip = {xMin * WindowWidth, yMin * WindowHeight, xMax * WindowWidth, yMax * WindowHeight};
    }
};

struct CCorner
{
    CVector Pos;
    CUV Uv;
};

/// Bottom left, bottom right, top right, top left.
using TQuad = std::array<CCorner, VerticesPerQuad>;

TQuad readQuad(const CVertexBufferRead &vertices, uint32 quad, const CVector &origin)
{
    TQuad corners;
    for (uint32 vertex = quad * VerticesPerQuad; CCorner & corner : corners)
    {
        corner = {*vertices.getVertexCoordPointer(vertex) + origin, *vertices.getTexCoordPointer(vertex)};
        ++vertex;
    }
    return corners;
}

/// Slides a corner along an edge, as far as `limit`.
void slide(CCorner &corner, const CCorner &towards, float CVector::*axis, float limit)
{
    // For a corner at 10 sliding towards 20 with a limit of 15, the ratio is 0.5, so the texture
    // coordinates move half way as well. The edge must have a length along the axis, which the
    // tests in clipQuad() ensure.
    const float ratio = (limit - corner.Pos.*axis) / (towards.Pos.*axis - corner.Pos.*axis);
    corner.Pos.*axis = limit;
    corner.Uv.u += (towards.Uv.u - corner.Uv.u) * ratio;
    corner.Uv.v += (towards.Uv.v - corner.Uv.v) * ratio;
}

/// False when nothing is left.
bool clipQuad(TQuad &quad, const CBox &clip)
{
    // Corners 0 and 2 are opposite and span the quad. Once a miss is ruled out, a limit beyond one
    // side cannot lie beyond the other, so no cut divides by zero or turns the quad over.
    if (clip.misses({quad[0].Pos.x, quad[0].Pos.z, quad[2].Pos.x, quad[2].Pos.z}))
        return false;

    // Side n joins corners n and n + 1, and both slide towards the opposite side. For the left
    // side, 3, corner 3 moves towards 2 and corner 0 towards 1.
    const auto cut = [&quad](size_t side, float CVector::*axis, float limit)
    {
        const auto corner = [&](size_t step) -> CCorner & { return quad[(side + step) % VerticesPerQuad]; };
        slide(corner(0), corner(3), axis, limit);
        slide(corner(1), corner(2), axis, limit);
    };
    if (clip.XMin > quad[0].Pos.x)
        cut(3, &CVector::x, clip.XMin);
    if (clip.ZMin > quad[0].Pos.z)
        cut(0, &CVector::z, clip.ZMin);
    if (clip.XMax < quad[2].Pos.x)
        cut(1, &CVector::x, clip.XMax);
    if (clip.ZMax < quad[2].Pos.z)
        cut(2, &CVector::z, clip.ZMax);
    return true;
}

/// `slack` is how far a string may stick out and still be taken whole.
void appendClipped(const CComputedString &string, const CLetterColors &letterColors, const CPlacement &placement,
                   float slack, const IDriver &driver, CRenderStringBuffer &buffer)
{
    const CVector &origin = placement.Origin;
    const CBox &clip = placement.Clip;
    // The box goes around the whole string even when only a part is selected, so a selection may
    // get the per-quad test without needing it.
    const CBox box{origin.x + string.BoxXMin, origin.z + string.BoxZMin, origin.x + string.BoxXMax,
                   origin.z + string.BoxZMax};
    const uint32 quadCount = string.countSelectedQuads();
    // An inside-out clip box has to stop here, because clipQuad() relies on its minimum not
    // exceeding its maximum.
    if (quadCount == 0 || clip.misses(box) || clip.XMin > clip.XMax || clip.ZMin > clip.ZMax)
        return;
    const bool isWhole = clip.holds(box, slack);

    // Makes room for the case that no quad is clipped away. The buffer only grows here, and has to
    // do so before its vertices are opened for writing below.
    const uint32 neededVertices = (buffer.NumQuads + quadCount) * VerticesPerQuad;
    if (buffer.Quads.getNumVertices() < neededVertices)
        buffer.Quads.setNumVertices(neededVertices);
    buffer.Quads.setVertexColorFormat(driver.getVertexColorFormat());

    const CVertexBufferRead source(string.Quads);
    CVertexBufferReadWrite destination(buffer.Quads);
    CRGBA color = string.Color;
    size_t nextChange = 0;
    for (uint32 letter = 0; letter < quadCount; ++letter)
    {
        // Comes before the clip test, since a letter that is cut away may still start the colour
        // of those after it. One change at most is taken for each letter, so the indices must rise
        // strictly, counted from the start of the selection.
        if (letterColors.getIndex(nextChange) == letter)
            color.modulate(string.Color, letterColors.getColor(nextChange++));

        TQuad quad = readQuad(source, string.SelectionStart + letter, origin);
        if (!isWhole && !clipQuad(quad, clip))
            continue;
        // Counts only quads that are left, which keeps the buffer free of gaps.
        uint32 vertex = buffer.NumQuads++ * VerticesPerQuad;
        for (const CCorner &corner : quad)
        {
            destination.setVertexCoord(vertex, corner.Pos);
            destination.setTexCoord(vertex, 0, corner.Uv);
            destination.setColor(vertex++, color);
        }
    }
}

} // namespace

void CComputedString::drawClippedToBuffer(IDriver &driver, CRenderStringBuffer &buffer, float x, float y, float xMin,
                                          float yMin, float xMax, float yMax) const
{
    appendClipped(*this, LetterColors, {driver, x, y, xMin, yMin, xMax, yMax}, 0, driver, buffer);
}

void CComputedString::drawUnprojectedToBuffer(IDriver &driver, CRenderStringBuffer &buffer, const CFrustum &frustum,
                                              const CMatrix &scaleMatrix, float x, float y, float depth, float xMin,
                                              float yMin, float xMax, float yMax) const
{
    constexpr float Slack = 0.001f;
    const CPlacement placement(driver, x, y, xMin, yMin, xMax, yMax);
    // Earlier strings in the buffer may be in world space already and must not be transformed
    // again.
    const uint32 firstQuad = buffer.NumQuads;
    appendClipped(*this, {}, placement, Slack, driver, buffer);

    const CVertexBufferReadWrite vertices(buffer.Quads);
    for (uint32 vertex = firstQuad * VerticesPerQuad; vertex < buffer.NumQuads * VerticesPerQuad; ++vertex)
    {
        CVector &position = *vertices.getVertexCoordPointer(vertex);
        // Dividing by the window size undoes the scaling of CPlacement, so the scale matrix and
        // the frustum get window fractions, with the depth in the third place.
        const CVector onScreen(position.x / placement.WindowWidth, position.z / placement.WindowHeight, depth);
        position = frustum.unProjectZ(scaleMatrix.mulPoint(onScreen));
    }
}

} // namespace KV3D
