// Triangles of a patch at a fixed fineness, near a box.

#include "wyx/3d/landscape/patch.h"

#include <algorithm>
#include <array>

using namespace KVMISC;

namespace KV3D
{
namespace
{

// A Bezier surface lies within the hull of its control points, so their box encloses it without
// evaluating it, though it may be larger than the surface.
CAxisBox boxOfNet(const CBezierControlNet &net)
{
    CVector min = net.Vertices[0];
    CVector max = min;
    for (uint32 index = 1; index < CBezierControlNet::NumPoints; ++index)
    {
        min.setComponentMin(min, net.point(index));
        max.setComponentMax(max, net.point(index));
    }
    CAxisBox box;
    box.setFromMinMax(min, max);
    return box;
}

/// The noise moves the surface by a metre at most.
CAxisBox boxAroundNet(const CBezierControlNet &net)
{
    const CAxisBox box = boxOfNet(net);
    const CVector margin(1, 1, 1);
    CAxisBox grown;
    grown.setFromMinMax(box.getMin() - margin, box.getMax() + margin);
    return grown;
}

/// Halves `block`, whose surface is `net`, down to `maxSide` tiles, and visits the pieces that may meet `box`.
template <class Visit>
void forEachBlockInBox(const CBezierControlNet &net, const CPatchBlockId &block, const CAxisBox &box, uint32 maxSide,
                       const Visit &visit)
{
    // A miss drops the whole piece with all its tiles. A hit proves little, because the box is
    // loose, so visitors still have to test what they get.
    if (!boxAroundNet(net).intersect(box))
        return;
    const uint32 lenS = block.S1 - block.S0;
    const uint32 lenT = block.T1 - block.T0;
    if (lenS <= maxSide && lenT <= maxSide)
        return visit(block);

    CBezierControlNet firstNet;
    CBezierControlNet secondNet;
    CPatchBlockId first = block;
    CPatchBlockId second = block;
    // The longer side is cut, or T on a tie, so the side being cut always exceeds `maxSide` and
    // the recursion ends. With `maxSide` 4, a block of 16 x 8 becomes 8 x 8, then 8 x 4, then 4 x
    // 4.
    if (lenT < lenS)
    {
        net.splitS(firstNet, secondNet);
        // The tile range must be cut where the net is, or a net would bound the wrong tiles. 8 to
        // 16 is cut at 12, so a range that gets here needs an even length.
        first.S1 = second.S0 = (block.S0 + block.S1) / 2;
    }
    else
    {
        net.splitT(firstNet, secondNet);
        first.T1 = second.T0 = (block.T0 + block.T1) / 2;
    }
    forEachBlockInBox(firstNet, first, box, maxSide, visit);
    forEachBlockInBox(secondNet, second, box, maxSide, visit);
}

CPatchBlockId wholeOf(const CPatch &patch, CPatchIdent ident)
{
    // The ranges are half open: S1 and T1 are one past the last tile.
    return {ident, patch.OrderS, patch.OrderT, 0, patch.OrderS, 0, patch.OrderT};
}

/// `corners` are in the order of a patch's.
std::array<CPatchTriangle, 2> cutQuad(CPatchIdent ident, const std::array<CVector, 4> &corners, CUV from, CUV to)
{
    // The cut runs from corner 0 to corner 2. Both halves go round in the same direction, so they
    // face the same way, and each lists its UVs in the order of its corners.
    return {CPatchTriangle{{corners[0], corners[1], corners[2]}, from, {from.u, to.v}, to, ident},
            CPatchTriangle{{corners[2], corners[3], corners[0]}, to, {to.u, from.v}, from, ident}};
}

} // namespace

CAxisBox CPatch::buildBBox() const
{
    return boxAroundNet(_Bezier);
}

CAxisBox CPatch::getBoundingBox() const
{
    // Unlike buildBBox(), this leaves out the margin for noise, so the displaced surface may stick
    // out of it.
    return boxOfNet(_Bezier);
}

void CPatch::addTrianglesInBBox(CPatchIdent ident, const CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                                uint8 tileTessLevel) const
{
    kvassertAs(tileTessLevel <= 2, "tessLevel<=2");
    // A `maxSide` of 1 brings the visits down to single tiles, and the clamp limits each tile to 4
    // x 4 quads.
    forEachBlockInBox(
        _Bezier, wholeOf(*this, ident), box, 1,
        [&](const CPatchBlockId &tile)
        { addTileTrianglesInBBox(ident, box, triangles, std::min<uint8>(tileTessLevel, 2), tile.S0, tile.T0); });
}

void CPatch::addTileTrianglesInBBox(CPatchIdent ident, const CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                                    uint8 tessLevel, uint32 s0, uint32 t0) const
{
    const uint32 quadsPerSide = 1 << tessLevel;
    const float step = 1.0f / quadsPerSide;
    for (uint32 row = 0; row < quadsPerSide; ++row)
        for (uint32 column = 0; column < quadsPerSide; ++column)
        {
            // At level 1 the step is 0.5, so column 1 of the tile at s0 = 3 starts at 3.5.
            const CUV start(s0 + column * step, t0 + row * step);
            const CUV from = fromTileSpace(start);
            const CUV to = fromTileSpace(start + CUV(step, step));
            const std::array corners = {computePosition(from.u, from.v), computePosition(from.u, to.v),
                                        computePosition(to.u, to.v), computePosition(to.u, from.v)};

            CAxisBox quadBox;
            quadBox.setCenter(corners[0]);
            for (uint32 corner = 1; corner < 4; ++corner)
                quadBox.extend(corners[corner]);
            // The test is for the quad's box, and both halves are added together, so a triangle
            // may lie outside `box`. The results are appended, and what `triangles` already held
            // stays.
            if (quadBox.intersect(box))
                for (const CPatchTriangle &triangle : cutQuad(ident, corners, from, to))
                    triangles.push_back(triangle);
        }
}

void CPatch::addPatchBlocksInBBox(CPatchIdent ident, const CAxisBox &box, std::vector<CPatchBlockId> &blocks) const
{
    forEachBlockInBox(_Bezier, wholeOf(*this, ident), box, KV_PATCH_BLOCK_MAX_QUAD,
                      [&](const CPatchBlockId &block) { blocks.push_back(block); });
}

void CPatch::fillPatchQuadBlock(CPatchQuadBlock &quadBlock) const
{
    const CPatchBlockId &id = quadBlock.PatchBlockId;
    const uint32 lenS = id.S1 - id.S0;
    const uint32 lenT = id.T1 - id.T0;
    kvassertAs(id.OrderS == OrderS, "pbId.OrderS==OrderS");
    kvassertAs(id.OrderT == OrderT, "pbId.OrderT==OrderT");
    kvassertAs(id.S1 <= OrderS, "pbId.S1<=OrderS");
    kvassertAs(id.T1 <= OrderT, "pbId.T1<=OrderT");
    kvassertAs(id.S0 < id.S1, "pbId.S0<pbId.S1");
    kvassertAs(id.T0 < id.T1, "pbId.T0<pbId.T1");
    kvassertAs(lenS <= KV_PATCH_BLOCK_MAX_QUAD, "lenS<=KV_PATCH_BLOCK_MAX_QUAD");
    kvassertAs(lenT <= KV_PATCH_BLOCK_MAX_QUAD, "lenT<=KV_PATCH_BLOCK_MAX_QUAD");
    // The lengths are unsigned, so a range whose end comes before its start wraps to a huge length
    // and is refused here too. The vertices are then left as they were.
    if (lenS > KV_PATCH_BLOCK_MAX_QUAD || lenT > KV_PATCH_BLOCK_MAX_QUAD)
        return;

    for (uint32 row = 0; row <= lenT; ++row)
        for (uint32 column = 0; column <= lenS; ++column)
        {
            const CUV uv = fromTileSpace(CUV(id.S0 + column, id.T0 + row));
            // There is one more vertex than tiles along each side. Rows are RowLength apart even
            // in a narrower block, which buildTileTriangles() relies on.
            quadBlock.QuadVertices[row * CPatchQuadBlock::RowLength + column] = computeContinousVertex(uv.u, uv.v);
        }
}

void CPatchQuadBlock::buildTileTriangles(uint8 quadId, CPatchTriangle triangles[2]) const
{
    // `quadId` counts in rows of the largest block, not of this one: 2 * KV_PATCH_BLOCK_MAX_QUAD +
    // 1 is column 1 of row 2 whatever the width of the block.
    const uint32 column = quadId % KV_PATCH_BLOCK_MAX_QUAD;
    const uint32 row = quadId / KV_PATCH_BLOCK_MAX_QUAD;
    const float s = PatchBlockId.S0 + column;
    const float t = PatchBlockId.T0 + row;
    kvassertAs(s < PatchBlockId.S1, "s<PatchBlockId.S1");
    kvassertAs(t < PatchBlockId.T1, "t<PatchBlockId.T1");
    if (row >= KV_PATCH_BLOCK_MAX_QUAD)
        return;

    // The vertices must have been filled by fillPatchQuadBlock() before. The next row of the quad
    // is RowLength further on.
    const CVector *first = &QuadVertices[row * RowLength + column];
    // Dividing by the orders of the patch gives UVs over the whole patch, not over the block.
    const auto halves = cutQuad(PatchBlockId.Patch, {first[0], first[RowLength], first[RowLength + 1], first[1]},
                                {s / PatchBlockId.OrderS, t / PatchBlockId.OrderT},
                                {(s + 1) / PatchBlockId.OrderS, (t + 1) / PatchBlockId.OrderT});
    std::ranges::copy(halves, triangles);
}

} // namespace KV3D
