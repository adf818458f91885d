/*
 * Holds the levels of detail of a mesh as slots sorted by the distance at which each ends, and
 * fits to each a straight line from distance to polygon count. A mesh gets its slots either from
 * build, which sorts them and computes the lines, or from serial, which reads the lines as they
 * were stored. Both paths end in compileRunTime, which derives the state that is not streamed: the
 * mesh's end distance, the coarse index lists and the collision mesh. The remaining methods answer
 * queries from the slots, and several of them look at the first slot alone.
 */
#include "wyx/3d/mesh/mesh_multi_lod.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mrm/mesh_mrm_geom.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

namespace
{

using CMeshSlot = CMeshMultiLod::CMeshSlot;

// build masks the incoming flags with this, so bits outside these five never reach a slot.
constexpr uint8 AllSlotFlags = CMeshSlot::FadeIn | CMeshSlot::FadeOut | CMeshSlot::CoarseMesh |
                               CMeshSlot::HasOpaqueMaterial | CMeshSlot::HasBlendedMaterial;
constexpr const char *CoarseIsNotPlain = "a coarse level of detail is not a plain geometry";

bool suitsSlot(const IMeshGeom *geometry, uint32 flags)
{
    // A null pointer fails the cast too, so a coarse slot must have a geometry. getCoarseGeom
    // relies on this when it casts without a check.
    return (flags & CMeshSlot::CoarseMesh) == 0 || dynamic_cast<const CMeshGeom *>(geometry);
}

float countTrianglesAt(const CMeshSlot &slot, float distance)
{
    return slot.MeshGeom ? slot.MeshGeom->getNumTrianglesAt(distance) : 0;
}

/// The geometry of the first slot, if it is of that class.
template <class TGeometry>
TGeometry *findFinest(const std::vector<CMeshSlot> &slots)
{
    return slots.empty() ? nullptr : dynamic_cast<TGeometry *>(slots[0].MeshGeom.get());
}

// Joins the triangles of all render passes of the first matrix block into one 16-bit list. Indices
// left over after the last full triangle are dropped: 7 indices give 2 triangles.
std::vector<uint16> listCoarseIndices(const CMeshGeom &geometry)
{
    std::vector<uint16> narrow;
    if (geometry.getMatrixBlocks().empty())
        return narrow;
    for (const CMesh::CRdrPass &pass : geometry.getMatrixBlocks()[0].RdrPass)
    {
        const std::vector<uint32> indices = pass.PBlock.getIndexes();
        for (size_t first = 0; first + 2 < indices.size(); first += 3)
        {
            const std::span src = std::span(indices).subspan(first, 3);
            // The insert below narrows to 16 bits, so a coarse mesh may not refer to a vertex
            // above 65535.
            kvassert(src[0] <= 0xffff);
            kvassert(src[1] <= 0xffff);
            kvassert(src[2] <= 0xffff);
            narrow.insert(narrow.end(), src.begin(), src.end());
        }
    }
    return narrow;
}

} // namespace

void CMeshMultiLod::CMeshSlot::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serialPolymorphicPtr(MeshGeom);
    stream.serial(Slope, Offset, DistMax, EndPolygons, BlendLength, Flags);
    // The check needs both the geometry and the flags, so it follows the reading of both.
    stream.checkData(suitsSlot(MeshGeom.get(), Flags), CoarseIsNotPlain);
}

void CMeshMultiLod::build(CMeshMultiLodBuildData &mbuild)
{
    // All slots are checked before anything changes, so the exception leaves both this mesh and
    // the build data as they were.
    for (const CLodMeshSlot &lod : mbuild.LodMeshes)
    {
        if (!suitsSlot(lod.MeshGeom.get(), lod.Flags))
            throw KVMISC::Exception("Cannot build the mesh: %s", CoarseIsNotPlain);
    }

    buildMeshBase(mbuild.BaseMesh);
    _IsStaticLod = mbuild.StaticLod;
    _Slots.clear();
    for (CLodMeshSlot &lod : mbuild.LodMeshes)
    {
        kvassertAs(lod.MeshGeom, "mbuild.LodMeshes[slot].MeshGeom");
        CMeshSlot &slot = _Slots.emplace_back();
        // The geometry moves out of the build data, which is therefore spent after one build.
        slot.MeshGeom = std::move(lod.MeshGeom);
        slot.DistMax = lod.DistMax;
        slot.BlendLength = lod.BlendLength;
        slot.Flags = lod.Flags & AllSlotFlags;
    }
    // The curves and the slot searches need ascending end distances. Slots that end at the same
    // distance keep the order they were given in.
    std::ranges::stable_sort(_Slots, {}, &CMeshSlot::DistMax);
    computePolygonCurves();
    compileRunTime();
}

// Fits polygons = Slope * distance + Offset to each slot's range. A slot that ends at 10 with 1000
// triangles at distance 0, followed by one with 400 triangles at 10, gets slope -60 and offset
// 1000, so distance 5 gives 700.
void CMeshMultiLod::computePolygonCurves()
{
    float start = 0;
    for (size_t index = 0; index < _Slots.size(); ++index)
    {
        CMeshSlot &slot = _Slots[index];
        const bool isLast = index + 1 == _Slots.size();
        const float startPolygons = countTrianglesAt(slot, start);
        // A slot ends on the count with which the next one begins, so the total does not jump at
        // the border. The last slot has no successor and uses its own count.
        slot.EndPolygons = countTrianglesAt(isLast ? slot : _Slots[index + 1], slot.DistMax);
        // A flat curve could not be turned back into a distance.
        if (isLast && slot.EndPolygons == startPolygons)
            slot.EndPolygons /= 2;
        // A slot that ends where the previous one did has no range to divide by. It gets slope 0
        // and answers with EndPolygons.
        slot.Slope = slot.DistMax != start ? (slot.EndPolygons - startPolygons) / (slot.DistMax - start) : 0;
        // A level that never ends has a flat curve, and 0 times its endless distance is no number.
        slot.Offset = slot.Slope != 0 ? slot.EndPolygons - slot.Slope * slot.DistMax : slot.EndPolygons;
        start = slot.DistMax;
    }
}

void CMeshMultiLod::compileRunTime()
{
    // The slots are sorted, so the last one ends farthest away.
    setDistMax(_Slots.empty() ? NoDistMax : _Slots.back().DistMax);
    compileCoarseMeshes();
    compileVisualCollisionMesh(findFinest<CMeshGeom>(_Slots));
}

void CMeshMultiLod::compileCoarseMeshes()
{
    for (CMeshSlot &slot : _Slots)
    {
        if (!slot.has(CMeshSlot::CoarseMesh))
            continue;
        slot.CoarseTriangleIndices = listCoarseIndices(slot.getCoarseGeom());
        slot.CoarseNumTris = static_cast<uint32>(slot.CoarseTriangleIndices.size() / 3);
    }
}

void CMeshMultiLod::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    serialMeshBase(stream);
    stream.serial(_IsStaticLod, _Slots);
    // Writing ends here, since what follows only checks and derives data that was just read.
    if (!stream.isReading())
        return;

    for (const CMeshSlot &slot : _Slots)
    {
        if (slot.MeshGeom)
            checkMaterialIndices(stream, *slot.MeshGeom);
    }
    compileRunTime();
}

// The copy stays empty when there is no slot or the first geometry is of neither class.
void CMeshMultiLod::buildGeometryCopy()
{
    _SystemGeometry.clear();
    if (const auto *plain = findFinest<CMeshGeom>(_Slots))
        plain->retrieveGeometry(_SystemGeometry);
    else if (const auto *progressive = findFinest<CMeshMRMGeom>(_Slots))
        progressive->retrieveGeometry(_SystemGeometry);
}

void CMeshMultiLod::setMRMDistances(float finest, float middle, float coarsest)
{
    if (auto *progressive = findFinest<CMeshMRMGeom>(_Slots))
        progressive->changeDistances(finest, middle, coarsest);
}

float CMeshMultiLod::getNumTrianglesAt(float distance, float coarseMeshDistance) const
{
    if (_Slots.empty())
        return 0;
    // Rescales so that the last slot ends at coarseMeshDistance: if it ends at 100 and the
    // argument is 50, distance 25 is looked up as 50. The values -1 and 0 leave the distance
    // alone.
    if (coarseMeshDistance != -1 && coarseMeshDistance != 0)
        distance *= _Slots.back().DistMax / coarseMeshDistance;

    // The search stops short of the last slot, which thus also serves distances beyond its end.
    // The early return above guarantees that there is a last slot.
    const CMeshSlot &slot = *std::find_if(_Slots.begin(), _Slots.end() - 1,
                                          [distance](const CMeshSlot &other) { return other.DistMax >= distance; });
    if (!slot.MeshGeom)
        return 0;
    return slot.Slope != 0 ? distance * slot.Slope + slot.Offset : slot.Offset;
}

IMeshGeom *CMeshMultiLod::findFirstGeometry() const
{
    const auto found = std::ranges::find_if(_Slots, [](const CMeshSlot &slot) { return slot.MeshGeom != nullptr; });
    return found != _Slots.end() ? found->MeshGeom.get() : nullptr;
}

bool CMeshMultiLod::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    IMeshGeom *geometry = findFirstGeometry();
    // A mesh without any geometry counts as passing the test.
    return !geometry || geometry->clip(pyramid, worldMatrix);
}

void CMeshMultiLod::getAxisBox(KVMISC::CAxisBox &box) const
{
    // Without a geometry the caller's box keeps its old value.
    if (const IMeshGeom *geometry = findFirstGeometry())
        box = geometry->getBoundingBox();
}

const IMeshGeom *CMeshMultiLod::getMeshGeom(uint32 slot) const
{
    kvassertAs(slot < getNumSlotMesh(), "slot<getNumSlotMesh ()");
    return slot < getNumSlotMesh() ? _Slots[slot].MeshGeom.get() : nullptr;
}

IMeshGeom *CMeshMultiLod::getMeshGeom(uint32 slot)
{
    // Dropping const is sound because this overload runs on a mesh that is not const.
    return const_cast<IMeshGeom *>(std::as_const(*this).getMeshGeom(slot));
}

IMeshGeom *CMeshMultiLod::getSlotMeshGeom(uint32 slot, bool &coarse)
{
    // An index out of range throws here, whereas getMeshGeom alone would return null.
    coarse = _Slots.at(slot).has(CMeshSlot::CoarseMesh);
    return getMeshGeom(slot);
}

} // namespace KV3D
