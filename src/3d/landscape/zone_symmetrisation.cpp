/*
 * Works out how the tiles of a set of patches stand to a snapping grid, as aligned, turned or
 * without state. build classifies the edges of each patch, marks the tiles along edges on grid
 * lines in a plain and an oriented pass, and then spreads the marks by flood fill over tiles of
 * the same set and matching orientation, from patch to patch. The results gather in _States, by
 * patch and tile, for getTileState to read. All patches have to be marked before the first fill,
 * because a fill may enter any of them.
 */
#include "wyx/3d/landscape/zone_symmetrisation.h"

#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{
namespace
{

/// Floored, not truncated: the lines on either side of 0 would otherwise share a number, and an edge running between
/// them would seem to lie along both axes.
std::optional<sint32> gridLineAt(float value, float snapCell, float weldThreshold)
{
    if (!CZoneSymmetrisation::snapOnGrid(value, snapCell, weldThreshold))
        return std::nullopt;
    // Half a unit is added so that a snapped value a hair under its line still gets that line's
    // number. With a cell of 160 and a threshold of 1, 159.8 snaps to 160, and 160.5 / 160 floors
    // to 1.
    return KVMISC::floorToInt((value + 0.5f) / snapCell);
}

uint32 edgeTileIndex(const CPatchInfo &info, uint32 edge, sint32 position)
{
    sint32 s = 0;
    sint32 t = 0;
    info.getEdgeTile(edge, position, s, t);
    return s + t * info.OrderS;
}

/// Whether the neighbour's edge names this one in return, in the same zone. A bind across the zone's border names
/// patches of another zone, whose numbers are not those of the descriptions at hand.
bool bindsBack(const CPatchInfo::CBindInfo &bind, uint32 patch, uint32 edge, const CPatchInfo &neighbor,
               uint32 neighborEdge)
{
    const CPatchInfo::CBindInfo &back = neighbor.BindEdges[neighborEdge];
    if (back.ZoneId != bind.ZoneId)
        return false;
    for (uint32 entry = 0; entry < back.countNeighbors(); ++entry)
        if (back.Next[entry] == patch && back.Edge[entry] == edge)
            return true;
    return false;
}

bool checkInBank(uint16 tile, const CTileBank &bank)
{
    if (tile >= bank.getTileCount())
        kvwarning("CZoneSymmetrisation::propagateTileState: Invalid tile index");
    return tile < bank.getTileCount();
}

} // namespace

bool CZoneSymmetrisation::snapOnGrid(float &value, float snapCell, float weldThreshold)
{
    const float below = static_cast<float>(std::floor(double(value) / snapCell) * snapCell);
    kvassertAs(below <= value, "_floor<=value");
    if (value - below <= weldThreshold)
        value = below;
    else if (snapCell - (value - below) <= weldThreshold)
        value = below + snapCell;
    else
        return false;
    return true;
}

// An unknown patch, tile or layer gives StateNone, the same answer as an unmarked tile.
CZoneSymmetrisation::TState CZoneSymmetrisation::getTileState(uint32 patch, uint32 tile, uint32 layer) const
{
    kvassertAs(layer <= OrientedBorderLayer, "layer<5");
    const bool known = patch < _States.size() && tile < _States[patch].size();
    kvassertAs(known, "patch < _States.size() && tile < _States[patch].size()");
    return known && layer <= OrientedBorderLayer ? _States[patch][tile].Layers[layer] : StateNone;
}

// False means that the work stopped, at tiles that do not fit the orders or at a failed
// propagation. A patch that cannot be marked only adds to errors while the others go on, so true
// can come with a filled list.
bool CZoneSymmetrisation::build(const std::vector<CPatchInfo> &patches, float snapCell, float weldThreshold,
                                const CTileBank &bank, std::vector<std::string> &errors, const CMatrix &toGridSpace)
{
    errors.clear();
    _States.clear();
    // The walks below take the grid from the orders, and would read past tiles that stop short of it.
    for (uint32 patch = 0; patch < patches.size(); ++patch)
    {
        const bool tilesFit = patches[patch].Tiles.size() == size_t(patches[patch].OrderS) * patches[patch].OrderT;
        kvassertAs(tilesFit, "Tiles.size() == OrderS * OrderT");
        if (!tilesFit)
        {
            errors.push_back("Patch nb " + std::to_string(patch) + " is invalid");
            return false;
        }
    }

    for (uint32 patch = 0; patch < patches.size(); ++patch)
    {
        const CPatchInfo &info = patches[patch];
        _States.emplace_back(info.OrderS * info.OrderT);
        const std::optional<TEdgeStates> edges = classifyEdges(info, snapCell, weldThreshold, toGridSpace);
        for (const auto pass : {&CZoneSymmetrisation::setTileState, &CZoneSymmetrisation::setOrientedTileState})
            if (!edges || !(this->*pass)(info, patch, *edges, bank))
                errors.push_back("Patch nb " + std::to_string(patch) + " is invalid");
    }

    // The plain sweep has to finish over all patches before the oriented one starts, because the
    // latter takes a layer still at StateNone as one that no grid line reached.
    for (const bool oriented : {false, true})
        for (uint32 patch = 0; patch < patches.size(); ++patch)
            for (uint32 tile = 0; tile < _States[patch].size(); ++tile)
                if (!propagateTileState(patches, patch, tile, oriented, bank))
                {
                    errors.push_back("Error during propagation. Topology invalid.");
                    return false;
                }
    return true;
}

// Edge i runs from corner i to corner i + 1, and edge 3 closes back to corner 0. An edge lies on
// the grid when both its corners snap to the same line; other edges keep StateNone.
std::optional<CZoneSymmetrisation::TEdgeStates> CZoneSymmetrisation::classifyEdges(const CPatchInfo &patch,
                                                                                   float snapCell, float weldThreshold,
                                                                                   const CMatrix &toGridSpace)
{
    std::optional<sint32> lineX[4];
    std::optional<sint32> lineY[4];
    for (uint32 corner = 0; corner < 4; ++corner)
    {
        const CVector position = toGridSpace.mulPoint(patch.Patch.Vertices[corner]);
        lineX[corner] = gridLineAt(position.x, snapCell, weldThreshold);
        lineY[corner] = gridLineAt(position.y, snapCell, weldThreshold);
    }

    TEdgeStates states = {};
    for (uint32 edge = 0; edge < 4; ++edge)
    {
        // The first operand is needed because two empty optionals compare equal, and corners off
        // the grid would seem to share a line.
        const bool vertical = lineX[edge] && lineX[edge] == lineX[(edge + 1) & 3];
        const bool horizontal = lineY[edge] && lineY[edge] == lineY[(edge + 1) & 3];
        // Both at once means that the two corners fell on one grid point, so the edge has no
        // direction.
        if (vertical && horizontal)
            return std::nullopt;
        // Even edges are aligned when vertical, odd ones when horizontal. A horizontal edge 0
        // gives false == true and so StateTurned; a horizontal edge 1 gives false == false and so
        // StateAligned.
        if (vertical || horizontal)
            states[edge] = vertical == (edge % 2 == 0) ? StateAligned : StateTurned;
    }
    return states;
}

// A patch cannot be aligned and turned at once, so edges that disagree make it invalid.
bool CZoneSymmetrisation::setTileState(const CPatchInfo &info, uint32 patch, const TEdgeStates &edges,
                                       const CTileBank &bank)
{
    if (std::ranges::count(edges, StateAligned) > 0 && std::ranges::count(edges, StateTurned) > 0)
        return false;
    for (uint32 edge = 0; edge < 4; ++edge)
        if (edges[edge] != StateNone && !markEdge(info, patch, edge, edges[edge], false, bank))
            return false;
    return true;
}

// The edge's number alone decides the state here, whichever way the patch lies on the grid.
bool CZoneSymmetrisation::setOrientedTileState(const CPatchInfo &info, uint32 patch, const TEdgeStates &edges,
                                               const CTileBank &bank)
{
    for (uint32 edge = 0; edge < 4; ++edge)
        if (edges[edge] != StateNone && !markEdge(info, patch, edge, edge % 2 ? StateTurned : StateAligned, true, bank))
            return false;
    // Position 0 of an edge is the tile that it shares with the edge before it, which for edge 0
    // is (0 + 3) & 3 = 3. With both on the grid, that tile was marked aligned and turned in
    // succession, so it is flagged, and sets that keep their orientation neither start a fill from
    // it nor enter it.
    for (uint32 edge = 0; edge < 4; ++edge)
        if (edges[edge] != StateNone && edges[(edge + 3) & 3] != StateNone)
            _States[patch][edgeTileIndex(info, edge, 0)].InCorner = true;
    return true;
}

// Marks the border entry of each tile along the edge, and those tile layers whose set belongs to
// the pass: sets that keep their orientation in the oriented one, the others in the plain one. On
// a tile of unknown set it returns false, and the marks made so far stay.
bool CZoneSymmetrisation::markEdge(const CPatchInfo &info, uint32 patch, uint32 edge, TState state, bool oriented,
                                   const CTileBank &bank)
{
    for (uint32 position = 0; position < info.getOrderForEdge(edge); ++position)
    {
        const uint32 index = edgeTileIndex(info, edge, position);
        CTileStates &states = _States[patch][index];
        states.Layers[oriented ? OrientedBorderLayer : BorderLayer] = state;

        for (uint32 layer = 0; layer < CTileElement::NumLayers; ++layer)
        {
            const uint16 tile = info.Tiles[index].Tile[layer];
            if (tile == CTileElement::NoTile)
                continue;
            const CTileSet *tileSet = bank.findTileSetOfTile(tile);
            if (!tileSet)
            {
                if (oriented)
                    kvwarning("CZoneSymmetrisation::setOrientedTileState : tile %d has an unknown tileSet (%d)", tile,
                              -1);
                else
                    kvwarning("CZoneSymmetrisation::setTileState : tile %d has an unknown tileSet (%d)", tile, -1);
                return false;
            }
            if (tileSet->getKeepOrientation() == oriented)
                states.Layers[layer] = state;
        }
    }
    return true;
}

// The first pass spreads what the grid lines gave. The oriented one takes each area that is left as aligned.
bool CZoneSymmetrisation::propagateTileState(const std::vector<CPatchInfo> &patches, uint32 patch, uint32 tile,
                                             bool oriented, const CTileBank &bank)
{
    const CPatchInfo &info = patches[patch];
    const CTileElement &element = info.Tiles[tile];
    CTileStates &states = _States[patch][tile];

    for (uint32 layer = 0; layer < CTileElement::NumLayers; ++layer)
    {
        const uint16 number = element.Tile[layer];
        if (number == CTileElement::NoTile)
            continue;
        // A number outside the bank ends the whole build, while a tile without a set is only
        // skipped.
        if (!checkInBank(number, bank))
            return false;
        const CTileSet *tileSet = bank.findTileSetOfTile(number);
        if (!tileSet)
        {
            kvwarning("CZoneSymmetrisation::propagateTileState: tile %d has an unknown tileSet (%d)", number, -1);
            continue;
        }

        TState &state = states.Layers[layer];
        // The plain pass starts from layers that have a state, the oriented pass from those that
        // have none.
        if ((tileSet->getKeepOrientation() && states.InCorner) || oriented != (state == StateNone))
            continue;
        if (oriented)
            state = StateAligned;
        const CFillNode start{patch, sint32(tile % info.OrderS), sint32(tile / info.OrderS),
                              element.getTileOrient(layer), state};
        if (!flood(patches, start, *tileSet, bank))
            return false;
    }
    return true;
}

// Spreads depth first, with a stack in place of recursion. The Edge of the top node is the next
// direction to try, and the node is popped once all four have been tried.
bool CZoneSymmetrisation::flood(const std::vector<CPatchInfo> &patches, const CFillNode &start, const CTileSet &tileSet,
                                const CTileBank &bank)
{
    std::vector<CFillNode> path = {start};
    while (!path.empty())
    {
        const std::optional<CFillNode> next = stepAcross(patches, path.back());
        if (++path.back().Edge == 4)
            path.pop_back();
        if (!next)
            continue;

        const uint32 index = next->S + next->T * patches[next->Patch].OrderS;
        const CTileElement &element = patches[next->Patch].Tiles[index];
        CTileStates &states = _States[next->Patch][index];
        for (uint32 layer = 0; layer < CTileElement::NumLayers; ++layer)
        {
            const uint16 number = element.Tile[layer];
            if (number != CTileElement::NoTile && !checkInBank(number, bank))
                return false;
            if (bank.findTileSetOfTile(number) != &tileSet || element.getTileOrient(layer) != next->Orientation)
                continue;
            // A marked layer is not entered again. This ends the fill, and keeps an earlier mark
            // even where the arriving state differs.
            if (states.Layers[layer] == StateNone && !(tileSet.getKeepOrientation() && states.InCorner))
            {
                states.Layers[layer] = next->State;
                path.push_back(*next);
            }
            // Only the first layer with this set and orientation is considered, whether or not it
            // could be marked.
            break;
        }
    }
    return true;
}

// Edges 0 to 3 lead to S - 1, T + 1, S + 1 and T - 1. A step within the patch keeps orientation
// and state; one that leaves it follows the bind and may change both.
std::optional<CZoneSymmetrisation::CFillNode> CZoneSymmetrisation::stepAcross(const std::vector<CPatchInfo> &patches,
                                                                              const CFillNode &node)
{
    constexpr sint32 stepS[] = {-1, 0, 1, 0};
    constexpr sint32 stepT[] = {0, 1, 0, -1};
    const CPatchInfo &info = patches[node.Patch];
    CFillNode next{node.Patch, node.S + stepS[node.Edge], node.T + stepT[node.Edge], node.Orientation, node.State};
    if (next.S >= 0 && next.S < info.OrderS && next.T >= 0 && next.T < info.OrderT)
        return next;

    // Positions run round the patch, so they count backwards on edges 2 and 3. With OrderT 8,
    // leaving over edge 2 from T = 2 gives 8 - 1 - 2 = 5.
    const sint32 positions[] = {node.T, node.S, info.OrderT - 1 - node.T, info.OrderS - 1 - node.S};
    const sint32 position = positions[node.Edge];
    if (!info.getNeighborTile(node.Patch, node.Edge, position, next.Patch, next.S, next.T, patches))
        return std::nullopt;

    const CPatchInfo::CBindInfo &bind = info.BindEdges[node.Edge];
    // Picks the neighbour that covers the position: on an edge of order 8 shared by two patches,
    // position 5 gives 5 * 2 / 8 = 1, the second one.
    const uint32 neighborEdge = bind.Edge[position * bind.countNeighbors() / info.getOrderForEdge(node.Edge)];
    if (!bindsBack(bind, node.Patch, node.Edge, patches[next.Patch], neighborEdge))
        return std::nullopt;
    // Crossing from edge 2 to a neighbour's edge 0 adds 2 + 0 - 2 = 0 and keeps the orientation.
    // Crossing from edge 2 to edge 1 adds 1, and such an odd change swaps aligned and turned.
    next.Orientation = (node.Orientation + 2 + neighborEdge - node.Edge) & 3;
    if ((next.Orientation ^ node.Orientation) & 1)
        next.State = node.State == StateAligned ? StateTurned : StateAligned;
    return next;
}

} // namespace KV3D
