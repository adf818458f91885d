/*
 * Draws surface grids as coloured triangles, to show either the sun's contribution or the point
 * lights that reach each corner. Both builders reset the mesh, walk the retrievers, make a list of
 * colours for each grid and append the grid to the same mesh. Colours, cells and vertices of a
 * grid are matched by index alone, so their order must not change on the way.
 */
#include "wyx/3d/bake/ig_surface_light_build.h"

#include <algorithm>
#include <array>
#include <bit>

namespace KV3D
{
namespace
{

void startDebugMesh(CMesh::CMeshBuildData &mesh, CMeshBase::CMeshBaseBuildData &base)
{
    // Clears what the caller's mesh held before, then adds a single material. The sun mesh alters
    // that material afterwards, so this has to run first.
    mesh = {};
    mesh.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag;
    base = {};
    base.Materials.emplace_back().initUnlit();
}

// Green separates cells on the surface from the others: a sun of 200 gives (200, 200, 228, 128) on
// it and (200, 128, 228, 128) off it. Blue peaks at 128 + 127 = 255, so it cannot overflow.
CRGBA getSunColor(const CIGSurfaceLightBuild::CCellInfo &cell)
{
    constexpr uint8 half = 128;
    const uint8 sun = cell.SunContribution;
    return {sun, cell.InSurface ? sun : half, static_cast<uint8>(half + sun / 2), half};
}

/// Each light is `step` brighter than the one before it.
CRGBA getLightColor(const TStaticLights &lights, uint32 step)
{
    // The added 1 keeps light 0 apart from no light, which is black. With a step of 64, light 0
    // gives 64 and light 3 gives 256, cut to 255.
    const auto level = [step](uint8 id)
    { return static_cast<uint8>(id == NoLight ? 0 : std::min((id + 1u) * step, 255u)); };
    // An empty first slot ends the list, so the second is then ignored.
    const uint8 second = lights[0] == NoLight ? NoLight : lights[1];
    return {level(lights[0]), level(second), static_cast<uint8>(step), 255};
}

} // namespace

void CIGSurfaceLightBuild::buildSunDebugMesh(CMesh::CMeshBuildData &mesh, CMeshBase::CMeshBaseBuildData &base,
                                             const CVector &offset) const
{
    startDebugMesh(mesh, base);
    base.Materials[0].setBlend(true);
    base.Materials[0].setBlendFunc(CMaterial::TBlend::SrcAlpha, CMaterial::TBlend::InvSrcAlpha);

    for (const auto &[id, retriever] : RetrieverGridMap)
    {
        for (const CSurfaceGrid &grid : retriever.Surfaces)
        {
            std::vector<CRGBA> colors(grid.Cells.size());
            std::ranges::transform(grid.Cells, colors.begin(), getSunColor);
            addGrid(mesh, grid, offset, colors);
        }
    }
}

void CIGSurfaceLightBuild::buildPLDebugMesh(CMesh::CMeshBuildData &mesh, CMeshBase::CMeshBaseBuildData &base,
                                            const CVector &offset, const CInstanceGroup &igOut) const
{
    startDebugMesh(mesh, base);
    // Three lights round up to 4 and give a step of 64. With no lights bit_ceil returns 1, so the
    // division holds.
    const auto step = static_cast<uint32>(256 / std::bit_ceil(igOut.getPointLights().size()));
    const CIGSurfaceLight::TRetrieverGridMap &litRetrievers = igOut.getSurfaceLight().getRetrieverGridMap();

    for (const auto &[id, retriever] : RetrieverGridMap)
    {
        const auto lit = litRetrievers.find(id);
        if (lit == litRetrievers.end())
        {
            kvwarning("buildPLDebugMesh fails to find retriever '%d' in igOut", id);
            continue;
        }
        const auto &litGrids = lit->second.Grids;
        // Grids are paired by their position in the two lists, so differing counts leave no
        // reliable match.
        if (litGrids.size() != retriever.Surfaces.size())
        {
            kvwarning("buildPLDebugMesh find retriever '%d' in igOut, but with bad size: excepting: %d, get: %d", id,
                      static_cast<uint32>(retriever.Surfaces.size()), litGrids.size());
            continue;
        }

        for (uint32 surface = 0; surface < litGrids.size(); ++surface)
        {
            const CSurfaceGrid &grid = retriever.Surfaces[surface];
            std::vector<CRGBA> colors;
            for (const CSurfaceLightGrid::CCellCorner &corner : litGrids[surface].Cells)
                colors.push_back(getLightColor(corner.Light, step));
            // addGridFaces looks up a colour for each cell, so the list must be as long as the
            // cells even if the lit grid has fewer corners.
            colors.resize(grid.Cells.size());
            addGrid(mesh, grid, offset, colors);
        }
    }
}

void CIGSurfaceLightBuild::addGrid(CMesh::CMeshBuildData &mesh, const CSurfaceGrid &grid, const CVector &offset,
                                   const std::vector<CRGBA> &colors)
{
    // Its faces would name corners that it does not have.
    if (!grid.isWellFormed())
    {
        kvwarning("A surface grid of %u x %u corners holds %u: it is not drawn", grid.Width, grid.Height,
                  static_cast<uint32>(grid.Cells.size()));
        return;
    }
    // Taken before the vertices are appended, because the mesh collects several grids. After a
    // first grid of 2 x 2, cell 0 of the next one is vertex 4.
    const auto firstVertex = static_cast<uint32>(mesh.Vertices.size());
    for (const CCellInfo &cell : grid.Cells)
        mesh.Vertices.push_back(cell.Center + offset);
    addGridFaces(mesh, grid, firstVertex, colors);
}

void CIGSurfaceLightBuild::addGridFaces(CMesh::CMeshBuildData &mesh, const CSurfaceGrid &grid, uint32 firstVertex,
                                        const std::vector<CRGBA> &colors)
{
    // A square is drawn only if its four corners pass this test, so the mesh stops at the edge of
    // the surface and its dilated rim.
    const auto isLit = [&](uint32 cell) { return grid.Cells[cell].InSurface || grid.Cells[cell].Dilated; };
    const auto addFace = [&](const std::array<uint32, 3> &cells)
    {
        CMesh::CFace &face = mesh.Faces.emplace_back();
        for (size_t corner = 0; corner < cells.size(); ++corner)
        {
            face.Corner[corner].Vertex = static_cast<sint32>(firstVertex + cells[corner]);
            face.Corner[corner].Color = colors[cells[corner]];
        }
    };

    // Adding 1 to y, not taking 1 from the unsigned Height, keeps a height of 0 from wrapping
    // round.
    for (uint32 y = 0; y + 1 < grid.Height; ++y)
    {
        for (uint32 x = 0; x + 1 < grid.Width; ++x)
        {
            const uint32 low = y * grid.Width + x;
            const uint32 high = low + grid.Width;
            if (!std::ranges::all_of(std::array{low, low + 1, high, high + 1}, isLit))
                continue;
            // In a grid 3 wide, the square at x 1, y 1 has low 4 and high 7, and gives the
            // triangles 4, 5, 7 and 5, 8, 7. Both wind the same way.
            addFace({low, low + 1, high});
            addFace({low + 1, high + 1, high});
        }
    }
}

} // namespace KV3D
