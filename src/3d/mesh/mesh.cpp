/*
 * Ties the shared mesh data of CMeshBase to one CMeshGeom, to which it forwards drawing, clipping,
 * bounds and skeleton work. Building, copying and loading follow one order: the base part first,
 * then the geometry, then compileRunTime, which derives the collision mesh from both.
 * createInstance makes a scene model from the result. The mesh owns its geometry, so a copy
 * duplicates it.
 */
#include "wyx/3d/mesh/mesh.h"

#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"

#include <utility>

namespace KV3D
{

// Has no version of its own, so a change of this layout must be covered by the version of whatever
// streams the weights.
void CMesh::CSkinWeight::serial(IStream &stream)
{
    for (uint32 entry = 0; entry < KV3D_MESH_SKINNING_MAX_MATRIX; ++entry)
        stream.serial(MatrixId[entry], Weights[entry]);
}

void CMesh::CRdrPass::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(MaterialIndex, PBlock);
}

// Throws at the first index out of range. The indices are signed, hence the test for negative
// values and std::cmp_greater_equal, which compares signed with unsigned by value.
void CMesh::CMeshBuildData::checkFaces(uint32 materialCount) const
{
    for (const CFace &face : Faces)
    {
        if (face.MaterialId < 0 || std::cmp_greater_equal(face.MaterialId, materialCount))
            throw KVMISC::Exception("A face uses material %d of %u", face.MaterialId, materialCount);
        for (const CCorner &corner : face.Corner)
        {
            if (corner.Vertex < 0 || std::cmp_greater_equal(corner.Vertex, Vertices.size()))
                throw KVMISC::Exception("A face uses vertex %d of %zu", corner.Vertex, Vertices.size());
        }
    }
}

KVMISC::CAxisBox CMesh::CMeshBuildData::makeBBox() const
{
    KVMISC::CAxisBox box;
    // Starts from a real vertex, so that the origin does not slip into the box. Vertices must not
    // be empty.
    box.setCenter(Vertices.front());
    for (const CVector &vertex : Vertices)
        box.extend(vertex);
    return box;
}

void CMesh::CMeshBuildData::setVertexFormat(CVertexBuffer &buffer, uint32 flags) const
{
    // Eight adjacent flags, starting with that of set 0. They are taken out of the plain format
    // because the loop adds the sets one by one, with two or three floats as NumCoords says.
    constexpr uint32 texCoordFlags = 0xFF * CVertexBuffer::TexCoord0Flag;
    buffer.setVertexFormat(flags & ~texCoordFlags);
    for (uint32 set = 0; set < CVertexBuffer::MaxStage; ++set)
    {
        buffer.setUVRouting(set, UVRouting[set]);
        if ((flags & CVertexBuffer::TexCoord0Flag << set) == 0)
            continue;
        const bool isKnownSize = NumCoords[set] == 2 || NumCoords[set] == 3;
        kvassertAs(isKnownSize, "0");
        // Past the assertion, a set of another size is left out of the buffer.
        if (isKnownSize)
            buffer.addValueEx(CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + set),
                              NumCoords[set] == 2 ? CVertexBuffer::Float2 : CVertexBuffer::Float3);
    }
    // Closes the layout, so it has to follow the last addValueEx.
    buffer.initEx();
}

CMesh::CMesh() : _MeshGeom(std::make_unique<CMeshGeom>()) {}

CMesh::CMesh(const CMesh &other) : CMeshBase(other), _MeshGeom(std::make_unique<CMeshGeom>(*other._MeshGeom))
{
    // The base part drops its collision mesh when copied, so it is built again from this mesh's
    // own geometry.
    compileRunTime();
}

CMesh::~CMesh() = default;

CMesh &CMesh::operator=(const CMesh &other)
{
    CMeshBase::operator=(other);
    *_MeshGeom = *other._MeshGeom;
    compileRunTime();
    return *this;
}

void CMesh::build(const CMeshBaseBuildData &base, CMeshBuildData &build)
{
    buildMeshBase(base);
    // The geometry is given the material count, so the base part with its materials must be in
    // place first.
    _MeshGeom->build(build, getNbMaterial());
    compileRunTime();
}

void CMesh::build(const CMeshBaseBuildData &base, const CMeshGeom &geometry)
{
    buildMeshBase(base);
    *_MeshGeom = geometry;
    compileRunTime();
}

void CMesh::compileRunTime()
{
    compileVisualCollisionMesh(_MeshGeom.get());
}

// Drops the materials that no pass uses. The base part fills remap with the new index of each old
// material, or -1 for a dropped one, and the geometry then renumbers its passes with the same
// table. A pass naming a material that does not exist makes at() throw.
void CMesh::optimizeMaterialUsage(std::vector<sint32> &remap)
{
    std::vector<bool> materialUsed(getNbMaterial());
    _MeshGeom->forEachPass([&](const CRdrPass &pass) { materialUsed.at(pass.MaterialIndex) = true; });
    applyMaterialUsageOptim(materialUsed, remap);
    _MeshGeom->applyMaterialRemap(remap);
}

void CMesh::setBlendShapes(const std::vector<CMorphTarget> &blendShapes)
{
    _MeshGeom->setBlendShapes(blendShapes);
}

void CMesh::serial(IStream &stream)
{
    if (stream.serialClassVersion(6) < 6)
        throw KVMISC::EStream(stream, "Mesh in Stream is too old (Mesh version < 6)");

    serialMeshBase(stream);
    _MeshGeom->serial(stream);
    if (stream.isReading())
    {
        // Compares the passes with the number of materials, so it needs both parts read.
        checkMaterialIndices(stream, *_MeshGeom);
        compileRunTime();
    }
}

CTransformShape *CMesh::createInstance(CScene &scene)
{
    auto *instance = scene.createModel<CMeshInstance>(MeshInstanceId);
    if (!instance)
        return nullptr;
    // Must precede instanciateMeshBase, which selects a texture set and for that reads the
    // materials through Shape.
    instance->Shape = this;
    instanciateMeshBase(instance, &scene);
    _MeshGeom->initInstance(instance);
    instance->initRenderFilterType();
    return instance;
}

bool CMesh::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    return _MeshGeom->clip(pyramid, worldMatrix);
}

void CMesh::render(IDriver *drv, CTransformShape *trans, bool passOpaque)
{
    _MeshGeom->render(drv, trans, 0, IMeshGeom::getPassDrawFlags(passOpaque), 1);
}

void CMesh::profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, bool passOpaque)
{
    // Uses the same flags as render, so that the profile covers the passes drawn there.
    _MeshGeom->profileSceneRender(renderTrav, trans, 0, IMeshGeom::getPassDrawFlags(passOpaque));
}

void CMesh::getAxisBox(KVMISC::CAxisBox &box) const
{
    box = _MeshGeom->getBoundingBox();
}

// Returns null when the geometry cannot be drawn in blocks; polygonCount then stays as it was.
IMeshGeom *CMesh::getBlockRenderGeom(CTransformShape *, float &polygonCount) const
{
    if (!_MeshGeom->supportsBlockRendering())
        return nullptr;
    polygonCount = 0;
    return _MeshGeom.get();
}

// An instance asks hasSystemGeometry() once, when it is created, so call this before making
// instances that are to use the copy.
void CMesh::buildGeometryCopy()
{
    _SystemGeometry.clear();
    // A skin is tested in its pose, through its skeleton.
    if (!_MeshGeom->isSkinned())
        _MeshGeom->retrieveGeometry(_SystemGeometry);
}

const CVertexBuffer &CMesh::getVertexBuffer() const
{
    return _MeshGeom->getVertexBuffer();
}

CVertexBuffer &CMesh::getVertexBuffer()
{
    return _MeshGeom->getVertexBuffer();
}

uint32 CMesh::getNbMatrixBlock() const
{
    return _MeshGeom->getNbMatrixBlock();
}

uint32 CMesh::getNumRenderPasses(uint32 block) const
{
    return _MeshGeom->getNumRdrPass(block);
}

const CIndexBuffer &CMesh::getRenderPassIndexBuffer(uint32 block, uint32 pass) const
{
    return _MeshGeom->getRdrPassPrimitiveBlock(block, pass);
}

uint32 CMesh::getRenderPassMaterial(uint32 block, uint32 pass) const
{
    return _MeshGeom->getRdrPassMaterial(block, pass);
}

void CMesh::computeBonesId(CSkeletonModel *skeleton)
{
    _MeshGeom->computeBonesId(skeleton);
}

void CMesh::updateSkeletonUsage(CSkeletonModel *skeleton, bool increment)
{
    _MeshGeom->updateSkeletonUsage(skeleton, increment);
}

} // namespace KV3D
