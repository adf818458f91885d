/*
 * Lays grids of sample points over the floors of the interiors that belong to a group.
 * sampleSurfaces picks the placed interiors by identifier and gives each a CInteriorSampler, which
 * first measures a grid for each surface and then visits the corners. A corner is snapped to the
 * floor; where that works, overSampleCell can spread more points around it, otherwise it is marked
 * as outside. One corner count runs through all the samplers, so the limit holds for the group as
 * a whole. Only positions are worked out here, no light.
 */
#include "surface_sampling.h"

#include <cmath>
#include <vector>

using namespace KVMISC;
using namespace KVVESK;

namespace KV3D
{
namespace
{

using CCellInfo = CIGSurfaceLightBuild::CCellInfo;
using CSurfaceGrid = CIGSurfaceLightBuild::CSurfaceGrid;

/// Of all the grids of a group: about 4 GB.
constexpr float MaxCorners = 1 << 24;

/// The middles of the squares of a 2 x 2 or 4 x 4 board over a cell; for 2 and 8 samples, those of one colour.
std::vector<CVector> getSampleOffsets(uint32 count, float cellSize)
{
    // For a cell of 1 and a count of 2, step is 0.5 and the offsets are (-0.25, -0.25) and (0.25,
    // 0.25). A count of 8 takes half the squares of the 4 x 4 board, whose middles lie at -0.375,
    // -0.125, 0.125 and 0.375.
    const uint32 side = count <= 4 ? 2 : 4;
    const float step = cellSize / static_cast<float>(side);
    const auto offsetOf = [&](uint32 square) { return -cellSize / 2 + step / 2 + static_cast<float>(square) * step; };

    std::vector<CVector> offsets;
    for (uint32 y = 0; y < side; ++y)
    {
        for (uint32 x = 0; x < side; ++x)
        {
            if (count == side * side || (x + y) % 2 == 0)
                offsets.emplace_back(offsetOf(x), offsetOf(y), 0);
        }
    }
    return offsets;
}

// Changes `position` itself, so a caller must pass a copy if it still needs the old one.
bool snapToFloor(const CLocalRetriever &retriever, CSurfacePosition &position)
{
    bool snapped = false;
    retriever.snapToInteriorGround(position, snapped);
    return snapped;
}

/// Samples the surfaces of one placed interior.
struct CInteriorSampler
{
    // sampleSurfaces fills these fields by position, so their order counts.
    const CPropIlluminatorLib::CSurfaceLightSetup &Setup;
    uint32 OverSampling;
    const CLocalRetriever &Retriever;
    sint32 InstanceId;
    /// Of the grids laid out so far, of every interior.
    size_t &CornerCount;

    std::vector<CSurfaceGrid> sampleAll(CInstanceLighter &lighter) const
    {
        const std::string message = "Sample surfaces of " + Retriever.getIdentifier();
        std::vector<CAxisBox> boxes;
        Retriever.buildInteriorSurfaceBBoxes(boxes);

        // All are measured before any takes memory.
        std::vector<CSurfaceGrid> grids;
        for (const CAxisBox &box : boxes)
            grids.push_back(layOutGrid(box));
        // The index of a box is also the number of its surface, which snapping uses.
        for (size_t surface = 0; surface < boxes.size(); ++surface)
        {
            lighter.progressAt(message.c_str(), surface, boxes.size());
            sampleSurface(static_cast<sint32>(surface), boxes[surface], grids[surface]);
        }
        return grids;
    }

    void sampleSurface(sint32 surface, const CAxisBox &box, CSurfaceGrid &grid) const
    {
        grid.Cells.resize(size_t{grid.Width} * grid.Height);
        for (uint32 y = 0; y < grid.Height; ++y)
        {
            for (uint32 x = 0; x < grid.Width; ++x)
            {
                // The middle height of the box is only a first guess, which snapping replaces with
                // that of the floor.
                const CVector estimation(grid.Origin.x + static_cast<float>(x) * Setup.CellSurfaceLightSize,
                                         grid.Origin.y + static_cast<float>(y) * Setup.CellSurfaceLightSize,
                                         box.getCenter().z);
                sampleCorner(grid.Cells[y * grid.Width + x], {surface, estimation});
            }
        }
    }

    /// The corners lie on multiples of the cell size, and the last ones beyond the box. Leaves the cells out.
    CSurfaceGrid layOutGrid(const CAxisBox &box) const
    {
        const float size = Setup.CellSurfaceLightSize;
        CSurfaceGrid grid;
        // With a size of 1 and a box from 2.3 to 5.1, the origin is 2 and the width is floor(3.1)
        // + 2 = 5, so the corners run from 2 to 6. A box without extent still gets 2 corners each
        // way.
        grid.Origin = {std::floor(box.getMin().x / size) * size, std::floor(box.getMin().y / size) * size};
        const float width = std::fmax(std::floor((box.getMax().x - grid.Origin.x) / size), 0.0f) + 2;
        const float height = std::fmax(std::floor((box.getMax().y - grid.Origin.y) / size), 0.0f) + 2;
        // Compared as floats and before the casts below, because a tiny cell size can give a
        // number that doesn't fit in a uint32.
        if (width * height > MaxCorners - static_cast<float>(CornerCount))
            throw Exception("cell_surface_light_size is too small for the surfaces of '%s'",
                            Retriever.getIdentifier().c_str());

        grid.Width = static_cast<uint32>(width);
        grid.Height = static_cast<uint32>(height);
        CornerCount += size_t{grid.Width} * grid.Height;
        return grid;
    }

    void sampleCorner(CCellInfo &cell, CSurfacePosition position) const
    {
        const CGlobalRetriever &world = *Setup.GlobalRetriever;
        cell.InSurface = snapToFloor(Retriever, position);
        // A corner off the surface has no floor height, so it keeps the middle height of the box
        // and is only moved by the origin of the instance.
        cell.Center = cell.InSurface ? world.getGlobalPosition({InstanceId, position})
                                     : position.Estimation + world.getInstance(InstanceId).getOrigin();
        cell.Center.z += Setup.CellRaytraceDeltaZ;
        if (!cell.InSurface)
            return;

        if (OverSampling != 0)
            CPropIlluminatorLib::overSampleCell(cell, OverSampling, Retriever, world, InstanceId, position,
                                                Setup.CellSurfaceLightSize, Setup.CellRaytraceDeltaZ);
        // True when oversampling is off or no sample found the floor, so a corner in the surface
        // ends up with at least one sample.
        if (cell.OverSampleCount == 0)
            cell.OverSamples[cell.OverSampleCount++] = cell.Center;
    }
};

} // namespace

void CPropIlluminatorLib::overSampleCell(CCellInfo &cell, uint32 nSampleReq, const CLocalRetriever &retriever,
                                         const CGlobalRetriever &world, sint32 instanceId,
                                         const CSurfacePosition &corner, float cellSize, float deltaZ)
{
    kvassertAs(nSampleReq == 2 || nSampleReq == 4 || nSampleReq == 8 || nSampleReq == 16,
               "nSampleReq==2 || nSampleReq==4 || nSampleReq==8 || nSampleReq==16");
    // Samples are stored below without a further check of the index, so this bound is what keeps
    // them within OverSamples.
    kvassertAs(nSampleReq <= CInstanceLighter::MaxOverSamples, "nSampleReq<=CInstanceLighter::MaxOverSamples");

    cell.OverSampleCount = 0;
    for (const CVector &offset : getSampleOffsets(nSampleReq, cellSize))
    {
        // A sample keeps the surface of its corner, so one that falls beyond the edge is dropped.
        // Near an edge, a request for 4 may leave 2.
        CSurfacePosition sample{corner.Surface, corner.Estimation + offset};
        if (!snapToFloor(retriever, sample))
            continue;
        cell.OverSamples[cell.OverSampleCount++] = world.getGlobalPosition({instanceId, sample}) + CVector::K * deltaZ;
    }
}

CIGSurfaceLightBuild sampleSurfaces(CInstanceLighter &lighter, const CPropIlluminatorLib::CSurfaceLightSetup &setup,
                                    uint32 overSampling)
{
    CIGSurfaceLightBuild build;
    build.CellSize = setup.CellSurfaceLightSize;
    const std::string identifier = setup.ColIdentifierPrefix + setup.IgFileName + setup.ColIdentifierSuffix;
    size_t cornerCount = 0;

    const std::vector<CRetrieverInstance> &instances = setup.GlobalRetriever->getInstances();
    for (size_t index = 0; index < instances.size(); ++index)
    {
        if (instances[index].isFree() || !instances[index].isInterior())
            continue;
        const auto retrieverId = static_cast<uint32>(instances[index].getRetrieverId());
        const CLocalRetriever &retriever = setup.RetrieverBank->getRetriever(retrieverId);
        // With the prefix "col_", the name "hut" and the suffix "_in", an identifier such as
        // "a_col_hut_in_2" matches.
        if (retriever.getIdentifier().find(identifier) == std::string::npos)
            continue;

        // Grids are kept by retriever, so one that is placed twice is sampled at its first
        // instance only.
        if (build.RetrieverGridMap.contains(retrieverId))
        {
            kvwarning("ERROR Found 2 different collision retriever with same identifier: '%s'. The 2nd is discared\n",
                      retriever.getIdentifier().c_str());
            continue;
        }
        const CInteriorSampler sampler{setup, overSampling, retriever, static_cast<sint32>(index), cornerCount};
        build.RetrieverGridMap[retrieverId].Surfaces = sampler.sampleAll(lighter);
    }
    return build;
}

} // namespace KV3D
