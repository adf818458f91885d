/*
 * Keeps the LODs of a progressive mesh with their bounds, distances and bone names, and picks the
 * LOD to draw. takeLods replaces the whole geometry and cuts the bone names down to those in use,
 * so that the ids in vertices and LODs index _BonesNames until a skeleton is bound. compileRunTime
 * derives the run time state from that data. The check methods keep such ids and indices in range
 * when the geometry goes through a stream.
 */
#include "wyx/3d/mrm/progressive_geom.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mrm_builder.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

namespace KV3D
{

namespace
{

/// Whether the slot's matrix id is an index into the bone names. The others may hold anything.
bool namesBone(const CMesh::CSkinWeight &skin, uint32 slot)
{
    // Slot 0 counts even without weight, so each vertex has at least one bone.
    return slot == 0 || skin.Weights[slot] > 0;
}

} // namespace

// Takes the LODs out of `built`, which must hold at least one. The vertices must already be in
// place, as nameBones reads and rewrites their bone ids.
void CProgressiveGeom::takeLods(const CMesh::CMeshBuildData &mesh, CMRMBuildData &built)
{
    // Comes first because nameBones numbers the bones by the size of _BonesNames, which has to
    // start empty.
    clearLods();
    _BBox = mesh.makeBBox();
    _Lods = std::move(built.Lods);
    _LoadedLodCount = getNumLods();
    for (CLod &lod : _Lods)
        lod.optimizeTriangleOrder();

    // The LODs run from the coarsest to the finest.
    _LevelDetail.MinFaceCount = _Lods.front().getNumTriangles();
    _LevelDetail.MaxFaceCount = _Lods.back().getNumTriangles();
    _LevelDetail.DistanceFinest = built.DistanceFinest;
    _LevelDetail.DistanceMiddle = built.DistanceMiddle;
    _LevelDetail.DistanceCoarsest = built.DistanceCoarsest;
    _LevelDetail.compileDistances();

    if (isSkinned())
        nameBones(mesh.BonesNames);
}

void CProgressiveGeom::clearLods()
{
    _Lods.clear();
    _LoadedLodCount = 0;
    _BBox = {};
    _BonesNames.clear();
    _ShadowSkin = {};
    // Back to ids that belong to no skeleton.
    resetBoneIds(false);
}

/// Keeps only the bones in use, in order of first use. Geomorph targets count, so with any, bone 0 comes first.
void CProgressiveGeom::nameBones(const std::vector<std::string> &buildNames)
{
    // From the id in the build to the new one. If the vertices use bones 7, 3 and 7, then 7
    // becomes 0 and 3 becomes 1, and two names are kept.
    std::map<uint32, uint32> remap;
    for (uint32 vertex = 0; vertex < getNumVertices(); ++vertex)
    {
        const CMesh::CSkinWeight skin = getSkinWeight(vertex);
        for (uint32 slot = 0; slot < KV3D_MESH_SKINNING_MAX_MATRIX; ++slot)
        {
            if (!namesBone(skin, slot))
                continue;
            const uint32 buildId = skin.MatrixId[slot];
            const auto [entry, isNew] = remap.try_emplace(buildId, uint32(_BonesNames.size()));
            if (isNew)
            {
                kvassertAs(buildId < buildNames.size(), "_SkinWeights[vert].MatrixId[weight]<m.BonesNames.size()");
                // A bone without a name still gets an entry, otherwise the names after it would no
                // longer match their ids.
                _BonesNames.push_back(buildId < buildNames.size() ? buildNames[buildId] : "");
            }
            setMatrixId(vertex, slot, entry->second);
        }
    }

    for (CLod &lod : _Lods)
    {
        // Packing rounds the smallest weights to nothing.
        std::erase_if(lod.MatrixInfluences, [&remap](uint32 id) { return !remap.contains(id); });
        // Each id left is in the map, so the lookup adds no entry.
        for (uint32 &id : lod.MatrixInfluences)
            id = remap[id];
    }
}

void CProgressiveGeom::compileRunTime()
{
    // Unique in the process: a shape given another geometry by copy would otherwise let its instances keep the caches
    // that they made of the old one, whose number the copy may carry.
    static std::atomic<uint32> lastDataVersion = 0;
    // Incremented before use, so the first geometry gets 1. Raw skin caches compare this number to
    // learn that they are out of date.
    _MeshDataVersion = ++lastDataVersion;
    _PreciseClipping = _BBox.getMaxRadius() >= PreciseClippingRadius;
    updateShadowSkinGrouping();
    // Narrows the flag further, so it has to come after the update.
    _ShadowSkinGroupingSupported &= isSkinned() && !_Lods.empty();
}

void CProgressiveGeom::applyMaterialRemap(const std::vector<sint32> &remap)
{
    for (CLod &lod : _Lods)
    {
        for (CRdrPass &pass : lod.RdrPasses)
        {
            // An index beyond the remap throws, while a negative entry asserts and falls back to
            // material 0.
            const sint32 newIndex = remap.at(pass.MaterialIndex);
            kvassertAs(newIndex >= 0, "remap[matId]>=0");
            pass.MaterialIndex = uint32(std::max(newIndex, 0));
        }
    }
}

// The passes look their material up by this index, so a mesh with fewer materials cannot serve
// them.
bool CProgressiveGeom::hasMaterialsBelow(uint32 materialCount) const
{
    for (const CLod &lod : _Lods)
        for (const CRdrPass &pass : lod.RdrPasses)
            if (pass.MaterialIndex >= materialCount)
                return false;
    return true;
}

bool CProgressiveGeom::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    return clipBoundingBox(pyramid, worldMatrix, _PreciseClipping);
}

void CProgressiveGeom::changeDistances(float finest, float middle, float coarsest)
{
    // The version is shared by all shapes, so it moves only when the curve reports a change.
    if (_LevelDetail.changeDistances(finest, middle, coarsest))
        ++CLevelDetailCurve::ShapeDistancesVersion;
}

// The LOD is the upper end of the interval that the level falls in, and alphaLod tells how far
// along it is. With 5 LODs a level of 0.6 gives position 2.4, hence LOD 3 with alpha 0.4. At least
// one LOD must be loaded.
uint32 CProgressiveGeom::selectLod(float level, float &alphaLod) const
{
    const float position = float(getNumLods() - 1) * level;
    const float lod = std::ceil(position);
    // Negated so that a NaN also ends up at the coarsest LOD.
    if (!(lod > 0))
    {
        alphaLod = 0;
        return 0;
    }
    // The wanted LOD is not loaded yet, or the level is above 1. The finest loaded one is used,
    // with its geomorphs complete.
    if (lod >= float(_LoadedLodCount))
    {
        alphaLod = 1;
        return _LoadedLodCount - 1;
    }
    alphaLod = position - (lod - 1);
    return uint32(lod);
}

void CProgressiveGeom::checkUnbound(const IStream &stream) const
{
    // After binding, the ids in the vertices belong to one skeleton and no longer index the names
    // that would be written with them.
    if (isSkinned() && _BoneIdComputed)
        throw KVMISC::EStream(stream, "A skin that holds the bone ids of a skeleton cannot be written");
}

void CProgressiveGeom::checkLod(const IStream &stream, const CLod &lod) const
{
    lod.checkWedges(stream, getNumVertices());
    // The ids can be compared with the names only while they are indices into them.
    stream.checkData(!namesItsBones() || allBelow(lod.MatrixInfluences, _BonesNames.size()),
                     "a LOD names a missing bone");
}

// Takes the vertices from `first` up to but not including `end`, so a part of the buffer can be
// checked alone.
void CProgressiveGeom::checkSkinWeights(const IStream &stream, uint32 first, uint32 end) const
{
    if (!namesItsBones())
        return;
    for (uint32 vertex = first; vertex < end; ++vertex)
    {
        const CMesh::CSkinWeight skin = getSkinWeight(vertex);
        for (uint32 slot = 0; slot < KV3D_MESH_SKINNING_MAX_MATRIX; ++slot)
            stream.checkData(!namesBone(skin, slot) || skin.MatrixId[slot] < _BonesNames.size(),
                             "a vertex names a missing bone");
    }
}

void CProgressiveGeom::checkShadowSkin(const IStream &stream) const
{
    stream.checkData(allBelow(_ShadowSkin.Triangles, _ShadowSkin.Vertices.size()),
                     "a shadow triangle names a missing vertex");
    if (namesItsBones())
        for (const CShadowSkinVertex &vertex : _ShadowSkin.Vertices)
            stream.checkData(vertex.MatrixId < _BonesNames.size(), "a shadow vertex names a missing bone");
}

} // namespace KV3D
