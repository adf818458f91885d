/*
 * Stores one LOD of a progressive mesh and derives data from it. A triangle index below the number
 * of geomorphs names a geomorph, and a higher one names a wedge directly; getPlainTriangles
 * resolves the first kind. Reading goes through serial, which fills in what older versions lack,
 * or through serialPacked, which reads 16-bit indices. checkWedges then compares what was read
 * with the wedge count of the mesh.
 */
#include "wyx/3d/mrm/mrm_lod.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/stripifier.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

namespace
{

void sortUnique(std::vector<uint32> &values)
{
    std::ranges::sort(values);
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

/// A render pass as packed geometries store it.
struct CPackedPassRecord
{
    uint32 MaterialIndex = 0;
    std::vector<uint16> Indices;

    void serial(IStream &stream)
    {
        stream.serialClassVersion(0);
        stream.serial(MaterialIndex, Indices);
    }
};

// Writing copies the passes into records first; reading rebuilds the passes from the records and
// widens their indices to 32 bits.
void serialPackedPasses(IStream &stream, std::vector<CMRMRdrPass> &passes)
{
    std::vector<CPackedPassRecord> records;
    for (const CMRMRdrPass &pass : passes)
    {
        const std::vector<uint32> indices = pass.PBlock.getIndexes();
        records.push_back({pass.MaterialIndex, {indices.begin(), indices.end()}});
    }
    stream.serial(records);
    if (!stream.isReading())
        return;

    passes.assign(records.size(), {});
    for (size_t pass = 0; pass < passes.size(); ++pass)
    {
        const std::vector<uint16> &indices = records[pass].Indices;
        passes[pass].MaterialIndex = records[pass].MaterialIndex;
        passes[pass].PBlock.setIndexes(std::vector<uint32>(indices.begin(), indices.end()));
    }
}

} // namespace

void CMRMGeomorph::serial(IStream &stream)
{
    stream.serial(From, To);
}

void CMRMRdrPass::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(MaterialIndex, PBlock);
}

void CMRMVertexRun::serial(IStream &stream)
{
    stream.serial(First, Count);
}

uint32 CMRMLod::getNumTriangles() const
{
    uint32 count = 0;
    for (const CMRMRdrPass &pass : RdrPasses)
        count += countTriangles(pass.PBlock);
    return count;
}

size_t CMRMLod::getNumInfluencedVertices() const
{
    size_t count = 0;
    for (const std::vector<uint32> &list : InfluencedVertices)
        count += list.size();
    return count;
}

// `end` picks the side of each geomorph to freeze at, From or To. With geomorphs {10, 7} and {11,
// 8}, triangle 0, 1, 12 at To becomes wedges 7, 8, 12, and then 0, 1, 2 as positions in `Wedges`.
CMRMLod::CPlainTriangles CMRMLod::getPlainTriangles(uint32 CMRMGeomorph::*end) const
{
    CPlainTriangles plain;
    for (const CMRMRdrPass &pass : RdrPasses)
    {
        std::vector<uint32> wedges = pass.PBlock.getIndexes();
        // Drops a trailing partial triangle: 8 indices keep 6.
        wedges.resize(wedges.size() - wedges.size() % 3);
        for (const uint32 wedge : wedges)
            plain.Triangles.push_back(wedge < Geomorphs.size() ? Geomorphs[wedge].*end : wedge);
    }

    plain.Wedges = plain.Triangles;
    // Adds the ends of geomorphs that no triangle uses as well, so `Wedges` can hold more than the
    // triangles need.
    for (const CMRMGeomorph &geomorph : Geomorphs)
        plain.Wedges.push_back(geomorph.*end);
    sortUnique(plain.Wedges);

    // Every index was copied into `Wedges`, so the search finds an exact match.
    for (uint32 &index : plain.Triangles)
        index = uint32(std::ranges::lower_bound(plain.Wedges, index) - plain.Wedges.begin());
    return plain;
}

void CMRMLod::buildSkinVertexRuns()
{
    std::vector<uint32> wedges;
    for (const std::vector<uint32> &list : InfluencedVertices)
        wedges.insert(wedges.end(), list.begin(), list.end());
    // A wedge may be in several lists. The loop below needs each once and ascending, as a repeat
    // would open a new run.
    sortUnique(wedges);

    SkinVertexRuns.clear();
    for (const uint32 wedge : wedges)
    {
        // Wedges 4, 5, 6, 9 give runs {4, 3} and {9, 1}.
        if (SkinVertexRuns.empty() || SkinVertexRuns.back().First + SkinVertexRuns.back().Count != wedge)
            SkinVertexRuns.push_back({wedge, 0});
        ++SkinVertexRuns.back().Count;
    }
}

void CMRMLod::optimizeTriangleOrder()
{
    for (CMRMRdrPass &pass : RdrPasses)
        CStripifier::optimizeTriangles(pass.PBlock, pass.PBlock);
}

void CMRMLod::serial(IStream &stream)
{
    static_assert(KV3D_MESH_SKINNING_MAX_MATRIX == 4, "Both records hold four lists of influenced vertices");

    const uint32 version = stream.serialClassVersion(2);
    stream.serial(NumWedges, RdrPasses, Geomorphs, MatrixInfluences, InfluencedVertices);
    // Version 0 has no runs, so they are rebuilt from the lists just read.
    if (version >= 1)
        stream.serial(SkinVertexRuns);
    else
        buildSkinVertexRuns();
    if (version < 2)
        optimizeTriangleOrder();
}

// Leaves SkinVertexRuns and the triangle order as they are.
void CMRMLod::serialPacked(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(NumWedges);
    serialPackedPasses(stream, RdrPasses);
    stream.serial(Geomorphs, MatrixInfluences, InfluencedVertices);
}

void CMRMLod::checkWedges(const IStream &stream, uint32 wedgeCount) const
{
    // Geomorph numbers share the index range of wedges, so their count is bounded too. Counts may
    // equal `wedgeCount`, but indices must stay below it.
    stream.checkData(NumWedges <= wedgeCount && Geomorphs.size() <= wedgeCount,
                     "a LOD has more vertices than its mesh");
    for (const CMRMGeomorph &geomorph : Geomorphs)
        stream.checkData(geomorph.From < wedgeCount && geomorph.To < wedgeCount, "a geomorph names a missing vertex");
    for (const CMRMRdrPass &pass : RdrPasses)
        stream.checkData(allBelow(pass.PBlock.getIndexes(), wedgeCount), "a triangle names a missing vertex");
    for (const std::vector<uint32> &list : InfluencedVertices)
        stream.checkData(allBelow(list, wedgeCount), "a skin list names a missing vertex");
}

} // namespace KV3D
