#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/landscape/bezier_control_net.h"
#include "wyx/misc/math/axis_box.h"

#include <optional>
#include <vector>

namespace KV3D
{

/// The point of the surface at `fraction` of the way along an edge.
CVector evalEdgePoint(const CBezierControlNet &patch, uint32 edge, float fraction);

struct CPatchVertexInfo
{
    /// In place of a corner: a point of a larger patch's edge where smaller patches meet.
    static constexpr uint32 EdgePoint = 5;

    /// Any numbering of the zones in the grid.
    uint32 Zone = 0;
    uint32 Patch = 0;
    uint32 Corner = 0;
    CVector Pos;

    bool isOnPatchOf(const CPatchVertexInfo &other) const { return Zone == other.Zone && Patch == other.Patch; }
};

/// Finds the patch corners near a point, in and around one zone.
class CPatchVertexGrid
{
public:
    using TSelection = std::vector<CPatchVertexInfo *>;

    /// A vertex is still found after moving by up to `weldThreshold`.
    CPatchVertexGrid(const KVMISC::CAxisBox &zoneBox, float weldThreshold);

    void insert(const CPatchVertexInfo &vertex);

    /// The vertices strictly nearer than `radius`, without those of one patch of zone 0.
    TSelection selectNearVertices(const CVector &point, float radius, std::optional<uint32> patchLeftOut = {});

private:
    CQuadGrid<CPatchVertexInfo> _Grid;
    float _Reach;
};

} // namespace KV3D
