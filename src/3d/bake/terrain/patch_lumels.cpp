/*
 * Averages the surface position, normal and S and T of each lumel of a landscape patch over the
 * leaves of its tessellation. Both accumulate passes pick a lumel through takeSampleAt, which
 * counts the sample, and add to its record; the finalize passes turn the sums into means. The
 * order matters: accumulatePositions sizes and clears the arrays, finalizePositions sets the
 * counts back to 0, and accumulateNormals then counts afresh for finalizeNormals.
 */
#include "wyx/3d/bake/terrain/patch_lumels.h"

#include "edge_normals.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/tessellation/tess_face.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// Both are halved together, so a sample's place in the patch keeps step with its place on the
// surface.
struct CSurfacePoint
{
    CVector Position;
    CUV Uv;
};

// Half a tile holds ten lumel centres, four of them on its long side. They are found by halving, between the points
// of a lattice over the face:
//
//     VLeft  2
//           12  7
//            5  .  3
//           11  6  .  8
//     VBase  0  9  4 10  1  VRight

using TLattice = std::array<CSurfacePoint, 13>;
using TPair = std::pair<uint8, uint8>;

constexpr uint32 NumCorners = 3;
// Entry i makes lattice point 3 + i out of two points with lower numbers. {1, 2} gives point 3,
// the middle of the long side, and {0, 3} then gives point 6.
constexpr TPair LatticeMiddles[] = {{1, 2}, {0, 1}, {0, 2}, {0, 3}, {2, 3}, {1, 3}, {0, 4}, {1, 4}, {0, 5}, {2, 5}};
// Pairs of lattice points with a lumel centre midway. With VBase at (0, 0), VRight at (1, 0) and
// VLeft at (0, 1), {0, 6} gives (0.125, 0.125) and {4, 6} gives (0.375, 0.125).
constexpr TPair Samples[] = {{0, 6}, {4, 6}, {4, 8}, {1, 8}, {5, 6}, {3, 6}, {3, 8}, {5, 7}, {3, 7}, {2, 7}};

/// The samples along a short side, from VBase, and the lattice points on that side.
struct CShortSide
{
    // Sample k along the side belongs between points k and k + 1.
    uint8 Samples[4];
    uint8 Points[5];
};
constexpr CShortSide ShortSides[] = {{{0, 1, 2, 3}, {0, 9, 4, 10, 1}}, {{0, 4, 7, 9}, {0, 11, 5, 12, 2}}};
// The sample nearest to each corner, in the order VBase, VRight, VLeft.
constexpr uint8 CornerSamples[NumCorners] = {0, 3, 9};

CSurfacePoint middle(const TLattice &lattice, TPair pair)
{
    const CSurfacePoint &a = lattice[pair.first];
    const CSurfacePoint &b = lattice[pair.second];
    return {(a.Position + b.Position) * 0.5f, (a.Uv + b.Uv) * 0.5f};
}

TLattice buildLattice(const CTessFace &face)
{
    TLattice lattice = {{{face.VBase->EndPos, face.CoordBase.toUV()},
                         {face.VRight->EndPos, face.CoordRight.toUV()},
                         {face.VLeft->EndPos, face.CoordLeft.toUV()}}};
    // Must run upwards, since later points are halved from earlier ones.
    for (uint32 point = NumCorners; point < lattice.size(); ++point)
        lattice[point] = middle(lattice, LatticeMiddles[point - NumCorners]);
    return lattice;
}

/// One bit for each edge of the patch on which the nearest tile corner lies.
uint32 edgesAt(const CPatch &patch, const CUV &uv)
{
    // Rounding to the nearest corner absorbs small errors in the coordinates. In a patch of 2 x 2
    // tiles, the corner (0, 2) sets bits 0 and 1, which gives 3.
    const CUV tiles = patch.toTileSpace(uv);
    const sint32 s = floorToInt(tiles.u + 0.5f);
    const sint32 t = floorToInt(tiles.v + 0.5f);
    return (s == 0) | (t == patch.OrderT) << 1 | (s == patch.OrderS) << 2 | (t == 0) << 3;
}

void snapToBorders(const CPatch &patch, const TLattice &lattice, CSurfacePoint *samples)
{
    uint32 edges[NumCorners];
    for (uint32 corner = 0; corner < NumCorners; ++corner)
        edges[corner] = edgesAt(patch, lattice[corner].Uv);

    // A short side lies on the border when its two ends share an edge. Its samples move sideways
    // onto it: the second one goes midway between points 9 and 4, still 0.375 of the way along.
    // The Uv stays, so each sample still counts for the same lumel.
    for (const CShortSide &side : ShortSides)
        if (edges[0] & edges[side.Points[4]])
            for (uint32 along = 0; along < 4; ++along)
                samples[side.Samples[along]].Position =
                    middle(lattice, {side.Points[along], side.Points[along + 1]}).Position;

    // Bits 0 and 2 are the edges in s, bits 1 and 3 those in t; one of each makes a corner of the
    // patch. This comes after the sides, whose position for that sample it replaces.
    for (uint32 corner = 0; corner < NumCorners; ++corner)
        if ((edges[corner] & 0b0101) && (edges[corner] & 0b1010))
            samples[CornerSamples[corner]].Position = lattice[corner].Position;
}

std::vector<const CTessFace *> leavesOf(const CPatch &patch)
{
    std::vector<const CTessFace *> leaves;
    patch.appendTessellationLeaves(leaves);
    return leaves;
}

} // namespace

CPatchLumels::CPatchLumels(const CPatch &patch)
    : _Patch(&patch), _Columns(patch.OrderS * KV_LUMEL_BY_TILE), _Rows(patch.OrderT * KV_LUMEL_BY_TILE)
{
}

// With 8 columns, s = 0.5 falls in column 4, and s = 1 in column 8, which is outside and returns
// null. The sample is counted here, so the caller has to add its value to the record returned.
CLumelRecord *CPatchLumels::takeSampleAt(float s, float t)
{
    const sint32 column = truncateToInt(float(_Columns) * s);
    const sint32 row = truncateToInt(float(_Rows) * t);
    if (column < 0 || column >= _Columns || row < 0 || row >= _Rows)
        return nullptr;
    ++_SampleCounts[column + row * _Columns];
    return &_LumelRecords[column + row * _Columns];
}

void CPatchLumels::accumulatePositions()
{
    _LumelRecords.assign(size_t(_Columns) * _Rows, {});
    _SampleCounts.assign(_LumelRecords.size(), 0);
    for (const CTessFace *face : leavesOf(*_Patch))
        accumulatePositions(*face);
}

void CPatchLumels::accumulatePositions(const CTessFace &face)
{
    const TLattice lattice = buildLattice(face);
    CSurfacePoint samples[std::size(Samples)];
    std::ranges::transform(Samples, samples, [&](TPair pair) { return middle(lattice, pair); });
    snapToBorders(*_Patch, lattice, samples);

    for (const CSurfacePoint &sample : samples)
        if (CLumelRecord *lumel = takeSampleAt(sample.Uv.u, sample.Uv.v))
            lumel->Position += sample.Position;
}

void CPatchLumels::finalizePositions()
{
    // Taking the count out leaves 0 for the normals to start from. A lumel that no sample reached
    // is not divided.
    for (size_t lumel = 0; lumel < _LumelRecords.size(); ++lumel)
        if (const uint32 count = std::exchange(_SampleCounts[lumel], 0))
            _LumelRecords[lumel].Position *= 1 / float(count);
}

void CPatchLumels::accumulateNormals()
{
    for (const CTessFace *face : leavesOf(*_Patch))
    {
        // A face gives one sample, at its centroid, to the lumel that holds it.
        const float s = (face->CoordBase.getS() + face->CoordLeft.getS() + face->CoordRight.getS()) / 3;
        const float t = (face->CoordBase.getT() + face->CoordLeft.getT() + face->CoordRight.getT()) / 3;
        kvassertAs(s < 1, "s<orderS*4");
        kvassertAs(t < 1, "t<orderT*4");
        if (CLumelRecord *lumel = takeSampleAt(s, t))
        {
            CPlane plane;
            plane.make(face->VBase->EndPos, face->VLeft->EndPos, face->VRight->EndPos);
            lumel->Normal += plane.getNormal();
            lumel->S += s;
            lumel->T += t;
        }
    }
}

// The faces carry the noise and the Bezier surface does not, so the easing is applied as a difference.
void CPatchLumels::finalizeNormals()
{
    const CEdgeNormals edges(*_Patch);
    for (sint32 row = 0; row < _Rows; ++row)
    {
        for (sint32 column = 0; column < _Columns; ++column)
        {
            CLumelRecord &lumel = _LumelRecords[column + row * _Columns];
            const CVector plain = evalLumelNormal(*_Patch, column, row);
            // Where easing leaves the plain normal as it was, the two cancel out and the normal of
            // the faces stays.
            lumel.Normal = (lumel.Normal.normalized() - plain + edges.ease(plain, column, row)).normalized();
            if (const uint32 count = _SampleCounts[column + row * _Columns])
            {
                lumel.S /= float(count);
                lumel.T /= float(count);
            }
        }
    }
}

} // namespace KV3D
