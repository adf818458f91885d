/*
 * Checks the two line tracers on short lines with known cells, in both directions and on both
 * sides of zero.
 */
#include "wyx/misc/math/grid_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMISC;
using TCells = std::vector<TGridCell>;

TEST(GridLine, TheFullLineFloorsOnBothSidesOfZero)
{
    TCells cells;
    traceFullGridLine(0.5f, 0.5f, 2.5f, 1.5f, cells);
    EXPECT_EQ(cells, (TCells{{0, 0}, {0, 1}, {1, 1}, {2, 1}}));
    traceFullGridLine(-8.5f, -7.5f, -9.5f, -9.5f, cells);
    EXPECT_EQ(cells, (TCells{{-10, -10}, {-9, -10}, {-9, -9}, {-9, -8}}));
    traceFullGridLine(-0.5f, 1, -0.5f, 1, cells);
    EXPECT_EQ(cells, (TCells{{-1, 1}}));
    // A full trace replaces the list, and a NaN end leaves it empty.
    traceFullGridLine(0, 0, NAN, 1e30f, cells);
    EXPECT_TRUE(cells.empty());
}

TEST(GridLine, TheThinLineAppendsTheNearestCells)
{
    TCells cells;
    // The thin line keeps the cells already there.
    traceGridLine(9, 9, 9, 9, cells);
    traceGridLine(0, 0, 3, 1, cells);
    EXPECT_EQ(cells, (TCells{{9, 9}, {0, 0}, {1, 0}, {2, 1}, {3, 1}}));
}
