/*
 * Keeps the bind pose of a skinned mesh apart from the vertices that are drawn, and poses those
 * for one skeleton at a time. The bind pose is backed up when vertices are built or loaded, and
 * applySkin reads from it and writes to _VBufferFinal, so poses do not pile up from frame to
 * frame. Blend shapes add a further copy, _VBufferOriginal, from before the first morph.
 * OriginalSkinRestored tells for a LOD whether its final vertices still match the bind pose. An
 * empty bind pose array means that the mesh lacks that value, and the columns are used
 * accordingly.
 */
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mesh_mrm_geom.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/misc/runtime/h_timer.h"

#include <limits>

namespace KV3D
{

namespace
{

/// The first three floats of one value in each vertex of a locked buffer.
class CVectorColumn
{
public:
    CVectorColumn(const CVertexBufferReadWrite &vertices, CVertexBuffer::TValue value)
        : _First(vertices.getValuePointer<uint8>(value)), _Stride(vertices.getParent()->getVertexSize())
    {
    }

    CVector &operator[](uint32 vertex) const { return *reinterpret_cast<CVector *>(_First + vertex * _Stride); }

private:
    uint8 *_First;
    size_t _Stride;
};

struct CSkinnedColumns
{
    // A column for a value that the buffer lacks has no meaningful address, so callers test the
    // matching bind pose array before they index it.
    explicit CSkinnedColumns(CVertexBuffer &buffer)
        : Lock(buffer), Positions(Lock, CVertexBuffer::Position), Normals(Lock, CVertexBuffer::Normal),
          Tangents(Lock, findTangentValue(buffer).value_or(CVertexBuffer::Empty))
    {
    }

    // Must stay the first member: members are initialised in the order of declaration, and the
    // columns take their pointers from the lock.
    const CVertexBufferReadWrite Lock;
    const CVectorColumn Positions;
    const CVectorColumn Normals;
    const CVectorColumn Tangents;
};

} // namespace

void CMeshMRMGeom::setMatrixId(uint32 vertex, uint32 slot, uint32 matrixId)
{
    _SkinWeights[vertex].MatrixId[slot] = matrixId;
}

uint32 CMeshMRMGeom::getMaxMatrixId() const
{
    return std::numeric_limits<uint32>::max();
}

std::vector<CRawSkinVertex> CMeshMRMGeom::getRawSkinVertices() const
{
    const CVertexBufferRead source(_VBufferFinal);
    std::vector<CRawSkinVertex> vertices(getNumVertices());
    // Positions and normals come from the bind pose, as the final vertices may hold a pose.
    // Skinning does not touch texture coordinates, so those are read from the final buffer. The
    // mesh must be skinned and have normals, or the arrays are too short.
    for (uint32 index = 0; index < vertices.size(); ++index)
        vertices[index] = {_OriginalSkinVertices[index], _OriginalSkinNormals[index],
                           *source.getTexCoordPointer(index)};
    return vertices;
}

const CVertexBuffer &CMeshMRMGeom::getUnanimatedVertices() const
{
    // Drawing leaves a morph or a pose in the final vertices, and the morph in the bind pose. The morpher's copy, taken
    // before the first changed a vertex, is what they held when built or loaded.
    const bool captured = _VBufferOriginal.getNumVertices() == _VBufferFinal.getNumVertices();
    return captured ? _VBufferOriginal : _VBufferFinal;
}

CVector CMeshMRMGeom::getBindPosition(uint32 vertex) const
{
    // With no copy from the morpher, the bind pose has not been morphed and can be returned as it
    // is.
    if (&getUnanimatedVertices() == &_VBufferFinal)
        return _OriginalSkinVertices[vertex];
    return *CVertexBufferRead(_VBufferOriginal).getVertexCoordPointer(vertex);
}

void CMeshMRMGeom::morphRawSkin(CRawSkinCache &cache, CProgressiveMeshInstance &instance) const
{
    // Starts from unmorphed vertices, so shapes applied for another instance do not carry over.
    if (hasBlendShapes())
        _MeshMorpher.updateRawSkin(&getUnanimatedVertices(), cache.getMorphLinks(), instance.getBlendShapeFactors());
}

CProgressiveGeom::CShadowDrawing &CMeshMRMGeom::getShadowDrawing() const
{
    static constinit KVMISC::CHTimer timer("KV3D_MeshMRMGeom_RenderShadow");
    // One index buffer serves all geometries of this class, so its contents last just until the
    // next one uses it.
    static CShadowDrawing drawing{timer, CIndexBuffer("CMeshMRMGeom::renderShadowSkinPrimitives::shiftedTris")};
    return drawing;
}

/// Sizes the bind pose for new vertices, and drops the morpher's copy of the old ones.
void CMeshMRMGeom::clearAnimatedVertices()
{
    // A mesh without a skin gets a count of zero, which leaves all three arrays empty and turns
    // the later backup and restore into no-ops.
    const uint32 count = _Skinned ? getNumVertices() : 0;
    const bool hasTangents = usesTangentSpace() && findTangentValue(_VBufferFinal);
    kvassertAs(count == 0 || hasTangents || !usesTangentSpace(), "_VBufferFinal.getNumTexCoordUsed() > 0");

    _OriginalSkinVertices.assign(count, {});
    _OriginalSkinNormals.assign(_VBufferFinal.hasValueEx(CVertexBuffer::Normal) ? count : 0, {});
    _OriginalTGSpace.assign(hasTangents ? count : 0, {});
    _VBufferOriginal.deleteAllVertices();
}

void CMeshMRMGeom::bkupOriginalSkinVerticesSubset(uint32 first, uint32 end)
{
    // Must run after clearAnimatedVertices has sized the arrays and before anything moves the
    // vertices in this range.
    const CSkinnedColumns buffer(_VBufferFinal);
    const auto copy = [first, end](const CVectorColumn &column, std::vector<CVector> &bindPose)
    {
        if (!bindPose.empty())
            for (uint32 vertex = first; vertex < end; ++vertex)
                bindPose[vertex] = column[vertex];
    };
    copy(buffer.Positions, _OriginalSkinVertices);
    copy(buffer.Normals, _OriginalSkinNormals);
    copy(buffer.Tangents, _OriginalTGSpace);
}

void CMeshMRMGeom::restoreOriginalSkinVertices()
{
    if (!_OriginalSkinVertices.empty())
        writeVectors(_VBufferFinal, CVertexBuffer::Position, _OriginalSkinVertices);
    if (!_OriginalSkinNormals.empty())
        writeVectors(_VBufferFinal, CVertexBuffer::Normal, _OriginalSkinNormals);
    if (!_OriginalTGSpace.empty())
        writeVectors(_VBufferFinal, *findTangentValue(_VBufferFinal), _OriginalTGSpace);
}

void CMeshMRMGeom::restoreOriginalSkinPart(CLod &lod)
{
    const CSkinnedColumns buffer(_VBufferFinal);
    // The lists sort the LOD's vertices by number of bones. That makes no difference to a plain
    // copy, so they are walked one after the other.
    for (const std::vector<uint32> &list : lod.InfluencedVertices)
    {
        for (const uint32 vertex : list)
        {
            buffer.Positions[vertex] = _OriginalSkinVertices[vertex];
            if (!_OriginalSkinNormals.empty())
                buffer.Normals[vertex] = _OriginalSkinNormals[vertex];
            // Lit per pixel, posed tangents over the bind pose would light the mesh as it stood in another frame.
            if (!_OriginalTGSpace.empty())
                buffer.Tangents[vertex] = _OriginalTGSpace[vertex];
        }
    }
    // Spares render the copy next time, until applySkin or a skinned morph clears the mark.
    lod.OriginalSkinRestored = true;
}

/// Takes the blend shapes and the pose of the last instance off the vertices.
void CMeshMRMGeom::restoreUnanimatedVertices()
{
    // Empty factors put the unmorphed shape back, into the bind pose as well on a skinned mesh. It
    // has to come first, because the next call copies that bind pose into the final vertices.
    if (_VBufferOriginal.getNumVertices() > 0)
        applyBlendShapes({});
    restoreOriginalSkinVertices();
}

void CMeshMRMGeom::applySkin(const CLod &lod, const CSkeletonModel &skeleton)
{
    kvassert(_Skinned);
    if (_OriginalSkinVertices.empty())
        return;

    // Loads the matrices that this LOD uses, and must precede the blends that read them.
    _Palette.load(skeleton, lod.MatrixInfluences);
    const CSkinnedColumns buffer(_VBufferFinal);
    const bool withNormals = !_OriginalSkinNormals.empty();
    // Tangents are posed only together with normals.
    const bool withTangents = withNormals && !_OriginalTGSpace.empty();
    forEachBoneCount(
        [&](auto numBones)
        {
            // List 0 holds the vertices with one bone and list 2 those with three. The number is
            // fixed at compile time for each list, so the blend needs no test per vertex.
            for (const uint32 vertex : lod.InfluencedVertices[numBones - 1])
            {
                const CBoneBlend<numBones> blend(_Palette, _SkinWeights[vertex]);
                buffer.Positions[vertex] = blend.mulPoint(_OriginalSkinVertices[vertex]);
                if (withNormals)
                    buffer.Normals[vertex] = blend.mulVector(_OriginalSkinNormals[vertex]);
                if (withTangents)
                    buffer.Tangents[vertex] = blend.mulVector(_OriginalTGSpace[vertex]);
            }
        });

    // LODs share most of their vertices.
    for (CLod &other : _Lods)
        other.OriginalSkinRestored = false;
}

} // namespace KV3D
