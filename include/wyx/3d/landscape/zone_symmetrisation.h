#pragma once

#include "wyx/3d/landscape/patch_info.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

class CTileSet;

/// Finds, for each layer of each tile of a zone, whether its axes lie along the world's grid or are turned a quarter,
/// which decides the axis that it must be mirrored about. Tiles on the grid lines know; the rest learn it from them.
class CZoneSymmetrisation
{
public:
    enum TState : uint8
    {
        StateNone,
        StateAligned,
        StateTurned
    };

    /// The grid has lines every `snapCell` metres after `toGridSpace`. A patch that contradicts it only adds a line to
    /// `errors`; the result is false when a tile is not in the bank, or when a patch's tiles do not fill its orders.
    bool build(const std::vector<CPatchInfo> &patches, float snapCell, float weldThreshold, const CTileBank &bank,
               std::vector<std::string> &errors, const CMatrix &toGridSpace);

    /// Layers 3 and 4 are the two border states. StateNone, reported, for a tile that the last build did not see.
    TState getTileState(uint32 patch, uint32 tile, uint32 layer) const;
    /// What a grid line told this tile: for ordinary tile sets, and for those that keep their orientation.
    TState getTileBorderState(uint32 patch, uint32 tile) const { return getTileState(patch, tile, BorderLayer); }
    TState getOrientedTileBorderState(uint32 patch, uint32 tile) const
    {
        return getTileState(patch, tile, OrientedBorderLayer);
    }

    /// Moves `value` onto a grid line that is within `weldThreshold` of it. False when there is none.
    static bool snapOnGrid(float &value, float snapCell, float weldThreshold);

private:
    static constexpr uint32 BorderLayer = 3;
    static constexpr uint32 OrientedBorderLayer = 4;

    struct CTileStates
    {
        TState Layers[5] = {};
        /// Between two grid lines, where the two may disagree.
        bool InCorner = false;
    };

    /// A tile that the flood has reached, or is about to.
    struct CFillNode
    {
        uint32 Patch;
        sint32 S;
        sint32 T;
        uint32 Orientation;
        TState State;
        /// The next one to cross.
        uint32 Edge = 0;
    };

    using TEdgeStates = std::array<TState, 4>;

    /// What each edge's grid line says of the patch. Nothing when an edge shrinks to a grid point.
    static std::optional<TEdgeStates> classifyEdges(const CPatchInfo &patch, float snapCell, float weldThreshold,
                                                    const CMatrix &toGridSpace);
    bool setTileState(const CPatchInfo &info, uint32 patch, const TEdgeStates &edges, const CTileBank &bank);
    bool setOrientedTileState(const CPatchInfo &info, uint32 patch, const TEdgeStates &edges, const CTileBank &bank);
    bool markEdge(const CPatchInfo &info, uint32 patch, uint32 edge, TState state, bool oriented,
                  const CTileBank &bank);

    bool propagateTileState(const std::vector<CPatchInfo> &patches, uint32 patch, uint32 tile, bool oriented,
                            const CTileBank &bank);
    bool flood(const std::vector<CPatchInfo> &patches, const CFillNode &start, const CTileSet &tileSet,
               const CTileBank &bank);
    static std::optional<CFillNode> stepAcross(const std::vector<CPatchInfo> &patches, const CFillNode &node);

    std::vector<std::vector<CTileStates>> _States;
};

} // namespace KV3D
