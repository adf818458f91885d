/*
 * Times a selection followed by a query for 100,000 small boxes in a quad grid, looking up each
 * box at its own place, and checks that repeating this allocates nothing.
 */
#include "support/goal.h"
#include "wyx/3d/container/quad_grid.h"
#include "wyx/misc/math/random.h"

#include <vector>

using namespace KVMISC;
using namespace KVTEST;

WYX_GOAL(QuadGridSelection)
{
    CRandom random;
    // Sized once and not grown later, because the grid stores pointers to these elements.
    std::vector<CVector> corners(100000);
    for (CVector &corner : corners)
        corner = CVector(random.next(), random.next(), 0) / 16;

    const CVector extent(10, 10, 0);
    KV3D::CQuadGrid<const CVector *> grid;
    grid.create(256, 8);
    for (const CVector &corner : corners)
        grid.insert(corner, corner + extent, &corner);

    // Kept outside the lambda, so that its storage is reused from one query to the next.
    std::vector<const CVector *> found;
    const auto selectAndQuery = [&]
    {
        for (const CVector &corner : corners)
        {
            grid.select(corner, corner + extent);
            grid.query(corner, corner + extent, found);
        }
    };
    reportFigure("microseconds for a selection and a query", bestSeconds(selectAndQuery) * 1e6 / corners.size());
    reportAtMost("allocations of warm selections and queries", allocationsOf(selectAndQuery), 0);
}
