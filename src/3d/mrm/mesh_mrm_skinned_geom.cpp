/*
 * Keeps a skinned progressive mesh in a packed vertex buffer and unpacks it for drawing. `build`
 * and a reading `serial` both fill the buffer and the LODs and end in `compileRunTime`. `render`
 * picks an LOD, applies its geomorphs to the packed buffer, then unpacks the whole buffer into a
 * temporary one that the passes draw from.
 */
#include "wyx/3d/mrm/mesh_mrm_skinned_geom.h"

#include "skin_render_flag.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mrm/mrm_builder.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

namespace
{

// Has to describe the layout of `CRawSkinVertex`, as `getVertexBuffer` copies those records whole
// into a buffer of this format.
constexpr uint16 UnpackedFormat =
    CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;

// Gives the stream a `serial` to call on each element of a vector, which leads to the packed form
// of the LOD.
struct CPackedLodRecord
{
    CMRMLod Lod;

    void serial(IStream &stream) { Lod.serialPacked(stream); }
};

void serialPackedLods(IStream &stream, std::vector<CMRMLod> &lods)
{
    // When writing, these are copies of the LODs. When reading, `serial` has cleared `lods`, so
    // this starts empty and the loaded records are appended below.
    std::vector<CPackedLodRecord> records;
    for (const CMRMLod &lod : lods)
        records.push_back({lod});
    stream.serial(records);
    if (stream.isReading())
        for (CPackedLodRecord &record : records)
            lods.push_back(std::move(record.Lod));
}

} // namespace

void CMeshMRMSkinnedGeom::build(const CMesh::CMeshBuildData &m, uint32 numMaxMaterial, const CMRMSettings &settings)
{
    // An empty description gives an empty geometry, not an exception: `compileMRM` and its checks
    // of the settings are skipped.
    if (m.Vertices.empty() || m.Faces.empty())
    {
        _VBufferFinal = {};
        clearLods();
    }
    else
    {
        kvassertAs(numMaxMaterial > 0, "numMaxMaterial>0");
        CMRMBuildData meshBuildMRM;
        CMRMBuilder::compileMRM(m, {}, settings, meshBuildMRM, numMaxMaterial);
        kvassert(meshBuildMRM.Skinned);
        _VBufferFinal.build(meshBuildMRM.VBuffer, meshBuildMRM.SkinWeights);
        takeLods(m, meshBuildMRM);
    }
    compileRunTime();
}

void CMeshMRMSkinnedGeom::compileRunTime()
{
    CProgressiveGeom::compileRunTime();
    // Counts the compiled vertices, geomorph targets included, which can be more than the
    // description has: a vertex with two normals becomes two wedges.
    kvassert(_VBufferFinal.getNumVertices() < KV3D_MESH_SKIN_MANAGER_MAXVERTICES);
}

void CMeshMRMSkinnedGeom::serial(IStream &stream)
{
    // `serialPackedLods` appends, so LODs left from before would stay in front of the loaded ones.
    if (stream.isReading())
        clearLods();
    checkUnbound(stream);

    stream.serialClassVersion(0);
    stream.serial(_BonesNames, _BBox, _LevelDetail, _VBufferFinal, _ShadowSkin.Vertices, _ShadowSkin.Triangles);
    serialPackedLods(stream, _Lods);
    if (!stream.isReading())
        return;

    // What the stream delivered is checked before `compileRunTime` works on it. The vertex count
    // is that of the buffer just read.
    checkSkinWeights(stream, 0, getNumVertices());
    checkShadowSkin(stream);
    for (const CLod &lod : _Lods)
        checkLod(stream, lod);
    _LoadedLodCount = getNumLods();
    compileRunTime();
}

std::vector<CRawSkinVertex> CMeshMRMSkinnedGeom::getRawSkinVertices() const
{
    std::vector<CRawSkinVertex> vertices(getNumVertices());
    for (uint32 index = 0; index < vertices.size(); ++index)
        vertices[index] = _VBufferFinal.unpackVertex(index);
    return vertices;
}

void CMeshMRMSkinnedGeom::getVertexBuffer(CVertexBuffer &vertices) const
{
    vertices.setVertexFormat(UnpackedFormat);
    vertices.setNumVertices(getNumVertices());
    // There is one set of texture coordinates, so each stage reads set 0.
    for (uint32 stage = 0; stage < CVertexBuffer::MaxStage; ++stage)
        vertices.setUVRouting(stage, 0);

    const CVertexBufferReadWrite dest(vertices);
    std::ranges::copy(getRawSkinVertices(), dest.getValuePointer<CRawSkinVertex>(CVertexBuffer::Position));
}

void CMeshMRMSkinnedGeom::getSkinWeights(std::vector<CMesh::CSkinWeight> &skinWeights) const
{
    skinWeights.resize(getNumVertices());
    for (uint32 index = 0; index < skinWeights.size(); ++index)
        skinWeights[index] = getSkinWeight(index);
}

void CMeshMRMSkinnedGeom::getLodTriangles(const CLod &lod, uint32 pass, CIndexBuffer &triangles)
{
    triangles = lod.RdrPasses.at(pass).PBlock;
    // Drops indexes at the end that do not fill a triangle: 20 indexes become 18.
    triangles.setNumIndexes(triangles.getNumIndexes() / 3 * 3);
}

void CMeshMRMSkinnedGeom::setMatrixId(uint32 vertex, uint32 slot, uint32 matrixId)
{
    // One byte is stored, so `matrixId` must be at most 255; 256 would become 0.
    _VBufferFinal.getPackedVertices()[vertex].Matrices[slot] = uint8(matrixId);
}

CProgressiveGeom::CShadowDrawing &CMeshMRMSkinnedGeom::getShadowDrawing() const
{
    // Static, so all geometries of this class share one drawing and its index buffer; its contents
    // do not outlast the next mesh's use of it.
    static constinit KVMISC::CHTimer timer("KV3D_MeshMRMGeom_RenderShadow");
    static CShadowDrawing drawing{timer, CIndexBuffer("CMeshMRMSkinnedGeom::renderShadowSkinPrimitives::shiftedTris")};
    return drawing;
}

void CMeshMRMSkinnedGeom::render(IDriver *drv, CTransformShape *trans, float polygonCount, uint32 drawFlags,
                                 float globalAlpha)
{
    kvassert(drv);
    float alphaLod = 0;
    CLod *lod = selectDrawnLod(_LevelDetail.levelFromPolygonCount(polygonCount), alphaLod);
    if (!drv || !lod)
        return;
    auto *mi = static_cast<CMeshBaseInstance *>(trans);
    const CSkeletonModel *skeleton = mi->getFatherSkeletonModel();
    // The vertices are drawn with the instance's own world matrix and no bones are applied, so an
    // instance skinned to a skeleton must not come here.
    kvassert(!(mi->isSkinned() && skeleton));

    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_RenderNormal");
    drv->setModelMatrix(mi->getWorldMatrix());
    // Has to precede `getVertexBuffer`, which unpacks the vertices as they stand: the geomorph
    // targets at the front of the buffer get their values here.
    _VBufferFinal.applyGeomorph(lod->Geomorphs, alphaLod);

    const CSkinRenderFlagScope skinFlag(*drv);
    CVertexBuffer unpacked;
    getVertexBuffer(unpacked);
    renderPasses(*drv, *mi, *lod, drawFlags, globalAlpha, nullptr, unpacked);
}

void CMeshMRMSkinnedGeom::profileSceneRender(CRenderTrav * /*renderTrav*/, CTransformShape *trans, float polygonCount,
                                             uint32 drawFlags)
{
    profilePasses(trans, polygonCount, drawFlags, UnpackedFormat, true);
}

} // namespace KV3D
