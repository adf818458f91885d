#pragma once

#include "wyx/vesk/compressed_point.h"
#include "wyx/vesk/position.h"

#include <vector>

namespace KVVESK
{

/// A surface on a route.
struct CPathNode
{
    sint32 Instance = -1;
    uint16 Node = NoIndex;
    /// The chain by which the route leaves it. No part of the node's identity.
    uint16 Through = NoIndex;

    bool operator==(const CPathNode &other) const { return Instance == other.Instance && Node == other.Node; }
};

/// What the current search knows of one surface.
struct CPathNodeInfo
{
    /// In the world.
    CVec2 Position;
    float Cost = 0;
    /// `Cost` and the straight way to the goal.
    float Estimate = 0;
    CPathNode Parent;
};

/// The part of a path that lies in one surface, in the frame of its instance.
struct CPathLeg
{
    uint32 InstanceId = 0;
    CSurfacePosition Start;
    CSurfacePosition End;
    std::vector<CCompressedPoint> Points;
};

} // namespace KVVESK
