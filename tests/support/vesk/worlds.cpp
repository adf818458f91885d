/*
 * Builds zones 160 m square and lays copies of them side by side as a linked world. A zone first
 * gets surface 0, then its chains, and only then the steps that derive loops, borders and the grid
 * from them. The world's constructor adds the zone to its bank once per instance and links the
 * instances last, when all of them are placed.
 */
#include "support/vesk/worlds.h"

#include "wyx/vesk/boxes.h"

#include <algorithm>

using namespace KVVESK;

namespace KVTEST
{

namespace
{

constexpr float ZoneSide = 160;
constexpr float HalfSide = ZoneSide / 2;

/// With the outside on its left.
std::vector<CVector> closeClockwise(const TOutline &outline)
{
    std::vector<CVector> vertices;
    for (const CVec2 &corner : outline)
        vertices.push_back(corner.toVector());
    // Reversed after closing, so corners a, b, c, d become a, d, c, b, a; an empty outline has no
    // front to repeat.
    vertices.push_back(vertices.front());
    std::ranges::reverse(vertices);
    return vertices;
}

} // namespace

TOutline rectangle(float left, float bottom, float right, float top)
{
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

CLocalRetriever makeFlatZone(const std::vector<TOutline> &holes, const std::vector<TOutline> &ponds)
{
    CLocalRetriever zone;
    zone.setBox(makeBox({}, {HalfSide, HalfSide, AnyHeight}));
    zone.appendSurface(0, 0, 0, 0, 0, false, 0, false, {}, {}, 0);

    const TOutline corners = rectangle(-HalfSide, -HalfSide, HalfSide, HalfSide);
    for (size_t i = 0; i < corners.size(); ++i)
        zone.addChain({corners[i].toVector(), corners[(i + 1) % corners.size()].toVector()}, 0, FirstBorderCode);
    for (const TOutline &hole : holes)
        zone.addChain(closeClockwise(hole), 0, NoSurface);
    for (const TOutline &pond : ponds)
        zone.addChain(closeClockwise(pond), 0,
                      zone.appendSurface(0, 0, 7, 0, 0, true, 0.5f, false, pond.front().toVector(), {}, 0));

    zone.computeLoopsAndTips();
    zone.collectBorderChains();
    zone.updateChainIds();
    zone.buildCollisionChainGrid();
    return zone;
}

CFlatWorld::CFlatWorld(uint32 columns, uint32 rows, const CLocalRetriever &zone)
{
    // Places are counted in zone centres: column 1 of row 0 lands at (240, -80).
    for (uint32 row = 0; row < rows; ++row)
        for (uint32 column = 0; column < columns; ++column)
            World.createInstance(Bank.addRetriever(zone), 0, CVector(column + 0.5f, -0.5f - row, 0) * ZoneSide);
    World.makeAllLinks();
}

} // namespace KVTEST
