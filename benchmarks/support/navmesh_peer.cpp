// The voxel-based navigation-mesh builder that walkmesh_baker is timed against, on the ground of the benchmark's
// centre zone. It rasterises the ground into cells of 0.5 m and builds it all the way to a polygon mesh with its
// detail heights. The benchmark times it as a whole process, as it times walkmesh_baker.

#include "hilly_ground.h"

#include <recastnavigation/Recast.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr float CellSize = 0.5f;
constexpr float CellHeight = 0.2f;
constexpr float AgentHeight = 2;
constexpr float AgentClimb = 0.9f;
constexpr float AgentRadius = 0.6f;
constexpr float WalkableSlopeDegrees = 45;

/// Zone "2_AB": x from 160 to 320, y from -320 to -160.
constexpr float ZoneWest = 160;
constexpr float ZoneNorth = -160;
constexpr float ZoneSize = 160;

struct CGround
{
    std::vector<float> Vertices;
    std::vector<int> Triangles;
};

/// The ground sampled every cell, in the builder's frame: its y is our z, and its z runs along our -y.
CGround sampleGround()
{
    constexpr int Side = int(ZoneSize / CellSize);
    CGround ground;
    ground.Vertices.reserve(size_t(Side + 1) * (Side + 1) * 3);
    for (int row = 0; row <= Side; ++row)
    {
        for (int column = 0; column <= Side; ++column)
        {
            const float x = ZoneWest + float(column) * CellSize;
            const float y = ZoneNorth - float(row) * CellSize;
            ground.Vertices.insert(ground.Vertices.end(), {x, KVTEST::hillyGround(x, y), -y});
        }
    }
    ground.Triangles.reserve(size_t(Side) * Side * 6);
    for (int row = 0; row < Side; ++row)
    {
        for (int column = 0; column < Side; ++column)
        {
            const int corner = row * (Side + 1) + column;
            const int below = corner + Side + 1;
            ground.Triangles.insert(ground.Triangles.end(), {corner, below, corner + 1, corner + 1, below, below + 1});
        }
    }
    return ground;
}

bool build(rcContext &context, const CGround &ground)
{
    rcConfig config{};
    config.cs = CellSize;
    config.ch = CellHeight;
    config.walkableSlopeAngle = WalkableSlopeDegrees;
    config.walkableHeight = int(AgentHeight / CellHeight + 0.999f);
    config.walkableClimb = int(AgentClimb / CellHeight);
    config.walkableRadius = int(AgentRadius / CellSize + 0.999f);
    config.maxEdgeLen = int(12 / CellSize);
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = 8 * 8;
    config.mergeRegionArea = 20 * 20;
    config.maxVertsPerPoly = 6;
    config.detailSampleDist = 6 * CellSize;
    config.detailSampleMaxError = CellHeight;

    const int vertexCount = int(ground.Vertices.size() / 3);
    const int triangleCount = int(ground.Triangles.size() / 3);
    rcCalcBounds(ground.Vertices.data(), vertexCount, config.bmin, config.bmax);
    rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);

    rcHeightfield *solid = rcAllocHeightfield();
    rcCompactHeightfield *compact = rcAllocCompactHeightfield();
    rcContourSet *contours = rcAllocContourSet();
    rcPolyMesh *mesh = rcAllocPolyMesh();
    rcPolyMeshDetail *detail = rcAllocPolyMeshDetail();

    std::vector<unsigned char> areas(size_t(triangleCount), 0);
    bool built = rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin, config.bmax, config.cs,
                                     config.ch);
    if (built)
    {
        rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, ground.Vertices.data(), vertexCount,
                                ground.Triangles.data(), triangleCount, areas.data());
        built = rcRasterizeTriangles(&context, ground.Vertices.data(), vertexCount, ground.Triangles.data(),
                                     areas.data(), triangleCount, *solid, config.walkableClimb);
    }
    if (built)
    {
        rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
        rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);
        built = rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *solid, *compact) &&
                rcErodeWalkableArea(&context, config.walkableRadius, *compact) &&
                rcBuildDistanceField(&context, *compact) &&
                rcBuildRegions(&context, *compact, 0, config.minRegionArea, config.mergeRegionArea) &&
                rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours) &&
                rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *mesh) &&
                rcBuildPolyMeshDetail(&context, *mesh, *compact, config.detailSampleDist, config.detailSampleMaxError,
                                      *detail);
    }
    // A mesh without polygons means that the ground was read upside down or not at all.
    built = built && mesh->npolys > 0 && detail->ntris > 0;

    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(mesh);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(compact);
    rcFreeHeightField(solid);
    return built;
}

} // namespace

int main()
{
    rcContext context(false);
    if (!build(context, sampleGround()))
    {
        std::fprintf(stderr, "navmesh_peer: the build failed\n");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
