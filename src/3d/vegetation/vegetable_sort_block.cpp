/*
 * Prepares the triangles of a block in a separate order for each of eight horizontal directions,
 * so that a turning view only selects another list. Each triangle gets its keys from keysOf when
 * it is added, and updateSortBlock sorts by them once the block is dirty. For each view,
 * faceViewer sets the distance and the quadrant.
 */
#include "wyx/3d/vegetation/vegetable_sort_block.h"

#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <numbers>
#include <numeric>
#include <vector>

namespace KV3D
{

namespace
{

constexpr float Diagonal = std::numbers::sqrt2_v<float> / 2;

/// Counter-clockwise from north.
constexpr std::array<CVector, KV3D_VEGETABLE_NUM_QUADRANT> QuadrantDirections = {
    CVector(0, 1, 0),  CVector(-Diagonal, Diagonal, 0), CVector(-1, 0, 0), CVector(-Diagonal, -Diagonal, 0),
    CVector(0, -1, 0), CVector(Diagonal, -Diagonal, 0), CVector(1, 0, 0),  CVector(Diagonal, Diagonal, 0)};

/// Plants overhang their block, so keys span this many radii either way.
constexpr float KeyRangeInRadii = 16;

} // namespace

// Projects the offset from the block centre on each direction. With a Radius of 10 the scale is
// 204.8, so a triangle 5 units north has key 1024 for north, -1024 for south and 0 for east and
// west.
CVegetableSortBlock::TQuadrantKeys CVegetableSortBlock::keysOf(const CVector &triangleCenter) const
{
    const float scale = 32768 / (Radius * KeyRangeInRadii);
    TQuadrantKeys keys;
    for (uint32 quadrant = 0; quadrant < keys.size(); ++quadrant)
    {
        const sint32 key = KVMISC::floorToInt(scale * (triangleCenter - Center).dot(QuadrantDirections[quadrant]));
        // Triangles beyond the range share the end value instead of wrapping to the other side.
        keys[quadrant] = static_cast<sint16>(std::clamp(key, -32768, 32767));
    }
    return keys;
}

void CVegetableSortBlock::faceViewer(const CVector &viewCenter, const CVector &front)
{
    const CVector toBlock = Center - viewCenter;
    // The distance is signed: a block whose centre is 30 away behind the viewer gets -30.
    ZSortDist = toBlock.dot(front) < 0 ? -toBlock.norm() : toBlock.norm();

    // From inside the block, where its centre lies says nothing of what is seen.
    const CVector sight = Radius > ZSortDist ? front : toBlock;
    const auto alignment = [&](const CVector &direction) { return direction.dot(sight); };
    // Lengths need no normalizing, since sight is the same for all candidates and only the largest
    // product matters.
    const auto best = std::ranges::max_element(QuadrantDirections, {}, alignment);
    QuadrantId = static_cast<uint32>(best - QuadrantDirections.begin());
}

// Rebuilds all eight lists, but only after a change has set Dirty.
void CVegetableSortBlock::updateSortBlock()
{
    KV_TIMED_SCOPE("KV3D_Vegetable_Update_SortBlock");
    if (!Dirty)
        return;
    Dirty = false;

    std::vector<uint32> corners;
    std::vector<TQuadrantKeys> keys;
    for (const CVegetableInstanceGroup *ig : _InstanceGroupList)
    {
        const CVegetableRdrPass &pass = ig->RdrPass[RdrPassUnlit2SidedZSort];
        // Goes from local index to allocator id, so the lists point straight into the shared
        // vertex buffer.
        for (uint32 position = 0; position < pass.NTriangles * 3; ++position)
            corners.push_back(pass.Vertices[pass.TriangleLocalIndices[position]]);
        // Both lists grow group by group in the same order, so triangle n owns key n and corners
        // 3n to 3n + 2.
        keys.insert(keys.end(), ig->TriangleQuadrantOrders.begin(), ig->TriangleQuadrantOrders.end());
    }

    _NTriangles = static_cast<uint32>(keys.size());
    if (_NTriangles == 0)
    {
        SortedTriangleArray.deleteAllIndexes();
        return;
    }
    SortedTriangleArray.setFormat(ZSortHardMode ? CIndexBuffer::Indices16 : CIndexBuffer::Indices32);
    // 10 triangles need 8 * 10 * 3 = 240 indices.
    SortedTriangleArray.setNumIndexes(KV3D_VEGETABLE_NUM_QUADRANT * _NTriangles * 3);

    CIndexBufferReadWrite sorted(SortedTriangleArray);
    std::vector<uint32> order(_NTriangles);
    uint32 position = 0;
    for (uint32 quadrant = 0; quadrant < KV3D_VEGETABLE_NUM_QUADRANT; ++quadrant)
    {
        // Restarting from the order of insertion makes ties come out alike in each quadrant,
        // whatever the one before did.
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, {}, [&](uint32 triangle) { return keys[triangle][quadrant]; });
        for (const uint32 triangle : order)
        {
            sorted.setTri(position, corners[triangle * 3], corners[triangle * 3 + 1], corners[triangle * 3 + 2]);
            position += 3;
        }
    }
}

} // namespace KV3D
