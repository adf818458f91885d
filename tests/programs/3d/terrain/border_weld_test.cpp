#include "3d/terrain_stitcher/border_weld.h"
#include "3d/terrain_stitcher/quad_tree.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace KV3D;
using namespace KVMISC;

namespace
{

std::vector<int> selectionOf(const CQuadTree<int> &tree)
{
    const CQuadTree<int>::CSelection selection = tree.getSelection();
    return {selection.begin(), selection.end()};
}

CPatchInfo patchWithCorners(const std::array<CVector, 4> &corners)
{
    CPatchInfo patch;
    for (uint16 corner = 0; corner < 4; ++corner)
    {
        patch.Patch.Vertices[corner] = corners[corner];
        patch.BaseVertices[corner] = corner;
    }
    return patch;
}

} // namespace

TEST(QuadTree, SelectsTheDeepestCellsLastVisitedFirstAndTheRootLast)
{
    // Cells of 2 on a side under a root from -4 to 4, on X and Z.
    CQuadTree<int> tree;
    tree.create(2, {0, 0, 0}, 8);
    const auto insertPoint = [&](int element, float x, float z) { tree.insert({x, 0, z}, {x, 0, z}, element); };
    insertPoint(1, 3, 3);
    insertPoint(2, -3, -3);
    // On the lower X edge of the cell from 0 to 2, so it belongs to the cell from -2 to 0.
    insertPoint(3, 0, -3);
    // On the root's lower X edge: no cell holds it, so the root does.
    insertPoint(4, -4, 1);
    insertPoint(5, 10, 0);
    // Wider than a cell, so it goes one level up, into the two quarters that it meets.
    tree.insert({-1, 7, -3.5f}, {1.5f, -7, -2.5f}, 6);
    insertPoint(7, -3, -3);
    insertPoint(8, 1, -1);

    // The walk meets the root's 5 and 4, the quarter's 6, then 2 and 7, 3, 8 and 1, and each goes to the front.
    tree.selectAll();
    EXPECT_THAT(selectionOf(tree), testing::ElementsAre(1, 8, 3, 2, 7, 6, 4, 5));
    tree.selectAll();
    EXPECT_THAT(selectionOf(tree), testing::ElementsAre(1, 8, 3, 2, 7, 6, 4, 5));
    tree.clearSelection();
    EXPECT_THAT(selectionOf(tree), testing::IsEmpty());

    // The root is placed before the basis is set, so it stands on the centre's own z: points filed by their -y fall
    // outside it and keep their order, where through the basis they would have met cells and come out as 1, 3, 2.
    CMatrix plan;
    plan.setRot({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, true);
    tree.create(2, {0, -6, 0}, 8);
    tree.setBasis(plan);
    for (const auto &[element, x] : {std::pair{1, 3.f}, {2, -3}, {3, 1}})
        tree.insert({x, -6, 0}, {x, -6, 0}, element);
    tree.selectAll();
    EXPECT_THAT(selectionOf(tree), testing::ElementsAre(1, 2, 3));
}

TEST(BorderWeld, PairsTheFirstOfEquallyNearVerticesInTheOrderOfTheirCells)
{
    // The neighbour's box gives a root from -2 to 10 on the world's x and on its height, with cells of 0.375; its
    // vertices are filed there by their x and their -y. The first vertex is filed before the second.
    CAxisBoxExt box;
    box.setFromMinMax({0, -8, 2}, {8, 0, 6});
    const struct
    {
        const char *Case;
        CVector First;
        CVector Second;
        CVector Corner;
        uint16 Paired;
    } cases[] = {
        {"in the lower and upper halves of x", {3, -2, 4}, {5, -2, 4}, {4, -2, 4}, 1},
        {"in the lower and upper halves of -y", {2, -3, 4}, {2, -5, 4}, {2, -4, 4}, 1},
        {"on a cell's lower edge and in that cell", {4, -2, 4}, {4.25f, -2, 4}, {4.125f, -2, 4}, 1},
        {"in one cell", {4.0625f, -2, 4}, {4.3125f, -2, 4}, {4.1875f, -2, 4}, 0},
    };
    for (const auto &[name, first, second, corner, paired] : cases)
    {
        CZoneInfo center{.ZoneId = 0x0101};
        center.Patchs = {patchWithCorners({corner, {20, 20, 4}, {21, 20, 4}, {22, 20, 4}})};
        CZoneInfo neighbour{.ZoneId = 0x0102};
        neighbour.Patchs = {patchWithCorners({first, second, {1, -7, 4}, {7, -7, 4}})};

        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> log(std::tmpfile(), std::fclose);
        CBorderWelder welder(center, 1.1f, log.get());
        welder.weld(neighbour, box, 4);
        EXPECT_THAT(center.BorderVertices, testing::ElementsAre(CZoneBorderVertex{0, 0x0102, paired})) << name;
        EXPECT_THAT(neighbour.BorderVertices, testing::ElementsAre(CZoneBorderVertex{paired, 0x0101, 0})) << name;
    }
}
