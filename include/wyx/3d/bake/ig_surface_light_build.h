#pragma once

#include "wyx/3d/bake/instance_lighter.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/misc/math/vec2.h"

#include <map>
#include <vector>

namespace KV3D
{

/// The surface grids of a group while it is being lit. The caller lays them out, and CInstanceLighter fills them in.
class CIGSurfaceLightBuild
{
public:
    /// One corner of a grid.
    struct CCellInfo : CInstanceLighter::CLightChoice
    {
        bool InSurface = false;
        /// Lies outside the surface, and has taken the values of its neighbours inside.
        bool Dilated = false;
        uint8 SunContribution = 0;
        /// At least 1 in the surface.
        uint8 OverSampleCount = 0;
        /// These are in the world, and lifted clear of the floor.
        CVector Center;
        CInstanceLighter::TOverSamples OverSamples;
    };

    struct CSurfaceGrid
    {
        /// Of corner (0, 0), in the retriever's frame.
        KVMISC::CVec2 Origin;
        /// In corners; at least 2.
        uint32 Width = 0;
        uint32 Height = 0;
        /// Row by row.
        std::vector<CCellInfo> Cells;

        /// At least 2 x 2 corners, and a cell for each.
        bool isWellFormed() const { return Width >= 2 && Height >= 2 && Cells.size() == size_t{Width} * Height; }
    };

    struct CRetrieverInfo
    {
        /// By surface number.
        std::vector<CSurfaceGrid> Surfaces;
    };

    /// From one corner to the next, in metres.
    float CellSize = 1;
    /// By the retriever's index in its bank.
    std::map<uint32, CRetrieverInfo> RetrieverGridMap;

    // These replace the two descriptions by a picture of the lit grids, moved by `offset`. A grid that is not well
    // formed is left out, with a warning.

    /// From blue in the shade to white in the sun.
    void buildSunDebugMesh(CMesh::CMeshBuildData &mesh, CMeshBase::CMeshBaseBuildData &base,
                           const CVector &offset) const;
    /// Red tells a corner's first light in `igOut`, and green its second.
    void buildPLDebugMesh(CMesh::CMeshBuildData &mesh, CMeshBase::CMeshBaseBuildData &base, const CVector &offset,
                          const CInstanceGroup &igOut) const;

private:
    /// `colors` has one entry for each corner.
    static void addGrid(CMesh::CMeshBuildData &mesh, const CSurfaceGrid &grid, const CVector &offset,
                        const std::vector<CRGBA> &colors);
    static void addGridFaces(CMesh::CMeshBuildData &mesh, const CSurfaceGrid &grid, uint32 firstVertex,
                             const std::vector<CRGBA> &colors);
};

} // namespace KV3D
