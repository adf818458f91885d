#pragma once

#include "wyx/3d/types.h"

#include <atomic>

namespace KV3D
{

/// Relates the distance of a progressive mesh, its triangle count and its level: 0 is the coarsest, 1 the finest.
class CLevelDetailCurve
{
public:
    uint32 MinFaceCount = 0;
    uint32 MaxFaceCount = 0;
    /// Where the level is 1, 0.5 and 0.
    float DistanceFinest = 0;
    float DistanceMiddle = 0;
    float DistanceCoarsest = 0;
    float InvDistanceRange = 0;
    float DistanceExponent = 0;

    /// Raised each time a shape takes new distances. A skeleton gathers its skins' curves again when it has moved,
    /// since the instances of one shape may hang from many skeletons.
    static inline std::atomic<uint32> ShapeDistancesVersion = 0;

    /// Derives the last two fields from the distances.
    void compileDistances();

    /// Sets and compiles the distances. False, with nothing changed, unless 0 <= finest < middle < coarsest, all
    /// finite.
    bool changeDistances(float finest, float middle, float coarsest);

    float levelFromDistance(float distance) const;
    float levelFromPolygonCount(float polygonCount) const;

    /// Exceeds `MaxFaceCount` a little near the finest distance, which is what it takes to get level 1 back.
    /// `MinFaceCount` where the level is no number.
    float trianglesAtDistance(float distance) const;

    /// The derived fields are read as stored. Throws EInvalidDataStream for more triangles in the coarsest LOD than
    /// in the finest.
    void serial(IStream &stream);
};

} // namespace KV3D
