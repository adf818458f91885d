/*
 * Compares a grid of cells that repeats endlessly over the plane with plain loops over the same
 * boxes and polygons. Inserting files an element under the cells that it covers, and select walks
 * the cells of an area and leaves a selection that begin and end run through, while query fills a
 * vector instead. Because positions wrap round the grid, elements far away can share a cell, so a
 * selection may hold more than the true overlaps but must not repeat an element. The last test
 * takes nodes in and out of a linked list.
 */
#include "support/expected_assertion.h"
#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/container/tess_list.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/runtime/system_info.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using testing::ElementsAre;

namespace
{

using TGrid = CQuadGrid<int>;

std::vector<int> selectionOf(const TGrid &grid)
{
    return {grid.begin(), grid.end()};
}

// Draws a flat box centred within 30 units of the origin on x and y. One box in four may reach up
// to 12 units to each side, wider than the 16 units of the grid under test, so that it meets the
// same cells more than once when it wraps.
CAxisBox drawBox(CRandom &random)
{
    const auto draw = [&random](float scale) { return static_cast<float>(random.next()) / CRandom::Max * scale; };
    const float reach = random.next() % 4 == 0 ? 12 : 2;
    CAxisBox box;
    box.setCenter({draw(60) - 30, draw(60) - 30, 0});
    box.setHalfSize({draw(reach), draw(reach), 0});
    return box;
}

TEST(QuadGrid, FindsEveryOverlapOnceAndQueriesAndCopiesAgree)
{
    CRandom random;
    TGrid grid;
    grid.create(8, 2);
    std::vector<CAxisBox> boxes;
    std::vector<TGrid::CNodeIterator> nodes;
    for (int i = 0; i < 90; ++i)
    {
        boxes.push_back(drawBox(random));
        // The corners are passed with the larger one first, so insert has to accept them in either
        // order. The iterators are kept for erasing and must stay valid while more elements go in.
        nodes.push_back(grid.insert(boxes[i].getMax(), boxes[i].getMin(), i));
    }
    for (int i = 0; i < 90; i += 3)
        grid.erase(nodes[i]);
    // Copied after the erasing and before any select, so the copy has to answer from its own cells
    // and not from a selection.
    const TGrid copy = grid;

    for (int trial = 0; trial < 200; ++trial)
    {
        const CAxisBox area = drawBox(random);
        grid.select(area.getMin(), area.getMax());
        const std::vector<int> selection = selectionOf(grid);
        for (int i = 0; i < 90; ++i)
        {
            const bool erased = i % 3 == 0;
            ASSERT_LE(std::ranges::count(selection, i), erased ? 0 : 1);
            // True overlaps are a lower limit only: with 8 cells of 2 units, boxes 16 units apart
            // share cells and may be selected as well.
            ASSERT_GE(std::ranges::count(selection, i), !erased && boxes[i].intersect(area) ? 1 : 0);
        }
        std::vector<int> found;
        copy.query(area.getMin(), area.getMax(), found);
        ASSERT_EQ(found, selection);
    }
}

TEST(QuadGrid, SelectsInAFixedOrder)
{
    TGrid grid;
    grid.insert({0, 1, 0}, {1, 2, 0}, 1);
    grid.insert({1, 0, 0}, {1, 0, 0}, 2);
    // The default grid has 16 cells of one unit a side, so 17.5 wraps to the same cell as 1.5 and
    // shares it with element 2.
    grid.insert({17.5f, 0, 0}, {17.5f, 0, 0}, 3);
    const auto aside = grid.insert({2, 0, 0}, {2, 0, 0}, 4);

    grid.select({0, 0, 0}, {2, 2, 0});
    // Element 4 at x = 2 is left out, because an area that ends on a cell boundary does not take
    // in the next cell. Within their common cell, 3 comes before 2, which was inserted earlier.
    EXPECT_THAT(selectionOf(grid), ElementsAre(1, 3, 2));
    // The ray runs backwards through cells 2, 1 and 0 of the first row, and the element of the
    // cell where it starts comes last.
    grid.selectRay({2.5f, 0.5f, 0}, {0.5f, 0.7f, 0});
    EXPECT_THAT(selectionOf(grid), ElementsAre(3, 2, 4));

    TGrid::TSelectionShape cells;
    grid.buildSelectionShape(cells, CPolygon2D(CTriangle({-20, 1.2f, 0}, {20, 1.2f, 0}, {0, 1.8f, 0})));
    // The triangle is wider than the grid and stays within row 1, so it yields the 16 cells of
    // that row once each.
    EXPECT_EQ(cells.size(), 16u);
    grid.selectCells(cells);
    EXPECT_THAT(selectionOf(grid), ElementsAre(1));

    // Element 4 is not in the current selection, so no selected element follows it and erase
    // returns the end.
    EXPECT_EQ(grid.erase(aside), grid.end());
    // Bounds that are infinite, huge or NaN must still give a walk that ends. Erasing a selected
    // element returns the one after it.
    grid.select({-INFINITY, 0, 0}, {1e30f, NAN, 0});
    EXPECT_EQ(*grid.erase(grid.begin()), 2);
}

TEST(QuadGrid, AddressesCellsThroughItsBasis)
{
    CMatrix upright;
    // Swaps the y and z axes, so cells are addressed by x and z. Element 1 then shares the row of
    // the selected point through z = 2, whatever its y is.
    upright.setRot(CVector::I, CVector::K, CVector::J);
    TGrid grid;
    grid.changeBase(upright);
    grid.create(4, 1);
    grid.insert({0, 1, 2}, {0, 1, 2}, 1);
    grid.insert({0, 2, 1}, {0, 2, 1}, 2);
    grid.select({0, 3, 2}, {0, 3, 2});
    EXPECT_THAT(selectionOf(grid), ElementsAre(1));
}

TEST(QuadGrid, ListsTheCellsUnderAPolygonOnceRowByRowHoweverTallItIs)
{
    // Every row of the polygon in turn, each new cell of its span from left to right.
    const auto listNaively = [](uint32 size, const CPolygon2D &polygon)
    {
        CPolygon2D::TBorders rows;
        sint32 y = 0;
        polygon.computeOuterBorders(rows, y);
        std::vector<bool> seen(size * size);
        TGrid::TSelectionShape cells;
        for (const auto &[first, last] : rows)
        {
            // A row wider than the grid would only meet the same cells again, so the walk stops
            // after one turn.
            for (sint32 x = first; x <= last && x < first + sint32(size); ++x)
            {
                // The size is a power of two, so the mask wraps negative coordinates as well: in a
                // grid of 8, x = -1 becomes 7.
                const uint32 cell = (uint32(x) & (size - 1)) + (uint32(y) & (size - 1)) * size;
                if (!seen[cell])
                    cells.push_back(cell);
                seen[cell] = true;
            }
            ++y;
        }
        return cells;
    };

    CRandom random;
    const auto draw = [&random](float scale) { return static_cast<float>(random.next()) / CRandom::Max * scale; };
    TGrid grid;
    for (int trial = 0; trial < 300; ++trial)
    {
        const uint32 size = 1u << random.next() % 4;
        grid.create(size, 1);
        // Odd trials reach up to 40 units, several times the height of the largest grid of 8, so
        // their rows wrap. Even ones stay short.
        const float height = draw(trial % 2 ? 40 : 5);
        const float x = draw(20) - 10;
        const float y = draw(20) - 10;
        const CPolygon2D polygon(
            CTriangle({x, y, 0}, {x + draw(6), y + draw(3), 0}, {x + draw(12) - 6, y + height, 0}));
        TGrid::TSelectionShape cells;
        grid.buildSelectionShape(cells, polygon);
        ASSERT_EQ(cells, listNaively(size, polygon)) << trial;
    }

    // A million rows, each spanning some of the first 31 columns.
    grid.create(32, 1);
    TGrid::TSelectionShape cells;
    grid.buildSelectionShape(cells, CPolygon2D(CTriangle({0.5f, 0, 0}, {30.5f, 0, 0}, {30.5f, 1 << 20, 0})));
    EXPECT_EQ(cells.size(), 32u * 31);
    // An empty polygon must also clear the cells left from the call before.
    grid.buildSelectionShape(cells, CPolygon2D());
    EXPECT_TRUE(cells.empty());
}

TEST(QuadGrid, ListsEveryCellUnderAPolygonTooFarToRasterise)
{
    TGrid grid;
    grid.create(4, 1);
    TGrid::TSelectionShape all(16);
    std::iota(all.begin(), all.end(), 0);
    // The rows up to such a height cannot be walked, so the whole grid is expected, in the order
    // of the cell numbers.
    for (const float far : {1e8f, INFINITY, NAN})
    {
        TGrid::TSelectionShape cells;
        grid.buildSelectionShape(cells, CPolygon2D(CTriangle({0.2f, 0, 0}, {0.4f, 0, 0}, {0.3f, far, 0})));
        EXPECT_EQ(cells, all) << far;
    }
}

TEST(QuadGrid, ForgetsTheCellsOfErasedElementsOfManySizes)
{
    TGrid grid;
    grid.create(128, 1);
    // Measured after create, so that the grid's own cells do not count. Each element is erased as
    // soon as it is inserted, and what is left above the 4 MB margin would be links kept for sizes
    // no longer in use.
    const uint64 heapBefore = CSystemInfo::processUsedMemory();
    // 60 sizes of about 10000 cells each, 14 MB of cell links in all.
    for (int width = 70; width < 130; ++width)
        grid.erase(grid.insert({0, 0, 0}, {width - 0.5f, 99.5f, 0}, width));
    const uint64 heapAfter = CSystemInfo::processUsedMemory();
    EXPECT_LT(heapAfter, heapBefore + (4 << 20)) << "an empty grid holds " << (heapAfter - heapBefore) << " bytes";
}

TEST(TessList, StaysWholeThroughRemovalsAndMisuse)
{
    CTessListNode nodes[5];
    CTessList<CTessListNode> list;
    for (CTessListNode &node : nodes)
        list.append(&node);
    // Takes out the tail, the head and then a node from the middle, which leaves 1 and 3.
    for (const int i : {4, 0, 2})
        list.remove(&nodes[i]);

    // Node 1 is still in the list and node 2 is not, so each of the next two calls reports once.
    // The append then moves node 1 to the end, and the removal changes nothing.
    const KVTEST::CExpectedAssertion assertion("node->Prec");
    list.append(&nodes[1]);
    list.remove(&nodes[2]);
    EXPECT_EQ(assertion.count(), 2);

    std::vector<CTessListNode *> walked;
    for (CTessListNode *node : list)
        walked.push_back(node);
    EXPECT_THAT(walked, ElementsAre(&nodes[3], &nodes[1]));
    EXPECT_EQ(list.size(), 2);
}

} // namespace
