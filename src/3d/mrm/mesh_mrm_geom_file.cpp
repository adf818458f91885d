/*
 * Reads and writes a progressive mesh so that its LODs can be loaded one after another. The header
 * comes first and sizes the vertex buffer, which the LODs then fill range by range. Loading runs
 * through loadHeader and then loadLod, with _LoadedLodCount as the shared mark of how far it has
 * come. Ranges read from the stream are checked against the vertex count before loadLod uses them.
 * loadFirstLod has to come before loadNextLod, which seeks by the offsets that the header left in
 * _LodInfos.
 */
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mesh_mrm_geom.h"
#include "wyx/misc/stream/stream.h"

#include <limits>

// The record is a header, a table of offsets, and then each LOD with the vertices that it adds.

using KVMISC::EStream;

namespace KV3D
{

namespace
{

constexpr uint32 CurrentVersion = 5;
/// Before it, matrix ids were bones of a skeleton.
constexpr uint32 VersionWithBoneNames = 3;
/// Before it, each LOD carried the skin weights of its own vertices.
constexpr uint32 VersionWithWeightsInHeader = 4;

void seekTo(IStream &stream, sint64 position)
{
    if (!stream.seek(position, IStream::Begin))
        throw EStream(stream, "A LOD of a progressive mesh lies outside the stream");
}

} // namespace

void CMeshMRMGeom::CLodInfo::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(FirstWedge, EndWedge);
}

void CMeshMRMGeom::serial(IStream &stream)
{
    if (stream.isReading())
        load(stream);
    else
        save(stream);
}

void CMeshMRMGeom::serialHeader(IStream &stream, uint32 version)
{
    if (version >= VersionWithBoneNames)
        stream.serial(_BonesNames);
    if (version >= 2)
        stream.serialPolymorphicPtr(_MeshVertexProgram);
    if (version >= 1)
        stream.serial(_MeshMorpher);
    stream.serial(_Skinned, _BBox, _LevelDetail, _LodInfos);

    // The count is stored both here and in the buffer's own header. On reading, the local value is
    // overwritten by the stream and then compared with the size that the buffer took.
    uint32 numVertices = getNumVertices();
    stream.serial(numVertices);
    _VBufferFinal.serialHeader(stream);
    stream.checkData(numVertices == getNumVertices(), "the two vertex counts of a progressive mesh differ");
    // Before the weights are sized: only vertices that take room have had their count checked against the stream.
    if (stream.isReading())
        checkMeshVertexFormat(stream, _VBufferFinal);

    // Older records get blank weights of the right size here, which serialLodVertexData later
    // overwrites range by range.
    if (version >= VersionWithWeightsInHeader)
        stream.serial(_SkinWeights);
    else
        _SkinWeights.assign(_Skinned ? numVertices : 0, {});
    if (version >= 5)
        stream.serial(_ShadowSkin.Vertices, _ShadowSkin.Triangles);
}

void CMeshMRMGeom::serialLodVertexData(IStream &stream, uint32 first, uint32 end)
{
    // This version belongs to the vertex block and is counted apart from that of the whole record.
    const uint32 version = stream.serialClassVersion(1);
    _VBufferFinal.serialSubset(stream, first, end);
    if (!_Skinned || !stream.isReading())
        return;

    if (version == 0)
    {
        stream.serialArray(_SkinWeights.data() + first, end - first);
        checkSkinWeights(stream, first, end);
    }
    // The vertices just read are still in their bind pose, so they are backed up before a morph or
    // a skeleton can move them.
    bkupOriginalSkinVerticesSubset(first, end);
}

void CMeshMRMGeom::save(IStream &stream)
{
    checkUnbound(stream);
    if (_LoadedLodCount != _Lods.size())
        throw EStream(stream, "A progressive mesh that is partly loaded cannot be written");
    // Without this, the pose and the blend shapes of the instance drawn last would be written as
    // the mesh itself.
    restoreUnanimatedVertices();

    serialHeader(stream, stream.serialClassVersion(CurrentVersion));

    const sint64 tableStart = stream.getPosition();
    std::vector<sint32> offsets(_Lods.size());
    // Zeros hold the place of the table until the offsets are known. They count from the start of
    // the table, so with three LODs its 12 bytes come first and the first offset is 12.
    stream.serialArray(offsets.data(), offsets.size());
    for (size_t lod = 0; lod < _Lods.size(); ++lod)
    {
        const sint64 offset = stream.getPosition() - tableStart;
        if (offset > std::numeric_limits<sint32>::max())
            throw EStream(stream, "A progressive mesh is too large for its table of offsets");
        offsets[lod] = sint32(offset);
        stream.serial(_Lods[lod]);
        serialLodVertexData(stream, _LodInfos[lod].FirstWedge, _LodInfos[lod].EndWedge);
    }

    const sint64 recordEnd = stream.getPosition();
    // Goes back to fill in the table, then returns to the end of the record so that whatever is
    // written next does not overwrite the LODs.
    seekTo(stream, tableStart);
    stream.serialArray(offsets.data(), offsets.size());
    seekTo(stream, recordEnd);
}

uint32 CMeshMRMGeom::loadHeader(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(CurrentVersion);
    clearLods();
    resetBoneIds(version < VersionWithBoneNames);
    _MeshVertexProgram = nullptr;
    _MeshMorpher = {};

    serialHeader(stream, version);
    checkHeader(stream);
    clearAnimatedVertices();

    const sint64 tableStart = stream.getPosition();
    // Turns relative offsets into positions in the stream, so that loadNextLod can seek straight
    // to them. A record that starts its table at 500 and holds an offset of 12 gives 512.
    for (CLodInfo &info : _LodInfos)
        info.LodOffset = tableStart + stream.read<sint32>();
    // Makes empty places for the LODs. They count as loaded only once _LoadedLodCount has passed
    // them.
    _Lods.resize(_LodInfos.size());
    compileRunTime();
    return version;
}

void CMeshMRMGeom::checkHeader(const IStream &stream) const
{
    const uint32 numVertices = getNumVertices();
    for (const CLodInfo &info : _LodInfos)
        stream.checkData(info.FirstWedge <= info.EndWedge && info.EndWedge <= numVertices,
                         "the vertices of a LOD lie outside its mesh");
    stream.checkData(!_Skinned || _SkinWeights.size() == numVertices, "a skin lacks one weight for each vertex");
    checkSkinWeights(stream, 0, numVertices);
    checkShadowSkin(stream);
    _MeshMorpher.checkBlendShapes(stream, numVertices);
}

void CMeshMRMGeom::loadLod(IStream &stream)
{
    const CLodInfo &info = _LodInfos[_LoadedLodCount];
    // Reads into a local LOD and raises the count last, so an exception on the way leaves the
    // place empty and uncounted. The check comes before the bones are remapped, and the caller
    // must make sure that a LOD is left to load.
    CLod lod;
    stream.serial(lod);
    checkLod(stream, lod);
    remapLodBones(lod);
    serialLodVertexData(stream, info.FirstWedge, info.EndWedge);
    _Lods[_LoadedLodCount++] = std::move(lod);
}

void CMeshMRMGeom::loadLods(IStream &stream, uint32 version, uint32 count)
{
    while (_LoadedLodCount < count)
        loadLod(stream);
    // Has to wait for the loop, because weights in these old records arrive with their LODs.
    if (version < VersionWithBoneNames)
        rebuildBoneIdsFromWeights();
}

void CMeshMRMGeom::load(IStream &stream)
{
    const uint32 version = loadHeader(stream);
    loadLods(stream, version, getNumLods());
}

void CMeshMRMGeom::loadFirstLod(IStream &stream)
{
    const uint32 version = loadHeader(stream);
    // Records that keep weights beside their LODs are loaded whole, since the weights are complete
    // only after the last one. With no LODs, the count is zero and nothing is read.
    loadLods(stream, version, version >= VersionWithWeightsInHeader && !_Lods.empty() ? 1 : getNumLods());
}

void CMeshMRMGeom::loadNextLod(IStream &stream)
{
    if (_LoadedLodCount == _Lods.size())
        return;
    // The morpher's copy lacks the new vertices, and has to be taken again.
    if (hasBlendShapes())
    {
        restoreUnanimatedVertices();
        _VBufferOriginal.deleteAllVertices();
    }
    // The stream may have been moved since the last load, so the position is set anew.
    seekTo(stream, _LodInfos[_LoadedLodCount].LodOffset);
    loadLod(stream);
}

void CMeshMRMGeom::unloadNextLod()
{
    // The first LOD stays, so there is something left to draw. The vertices and the offset are
    // kept too, and loadNextLod can read the LOD again.
    if (_LoadedLodCount > 1)
        _Lods[--_LoadedLodCount] = {};
}

} // namespace KV3D
