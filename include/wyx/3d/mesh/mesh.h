#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/mesh/bone_matrix.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/mesh/mesh_morpher.h"
#include "wyx/3d/mesh/mesh_vertex_program.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CMeshGeom;
class CSkeletonModel;

/// The shape of an ordinary mesh, rigid or skinned, and the description from which every kind of mesh is built.
class CMesh : public CMeshBase
{
public:
    struct CCorner
    {
        /// Into `CMeshBuildData::Vertices`.
        sint32 Vertex = 0;
        CVector Normal;
        /// The u, v and w of each set of texture coordinates, as x, y and z.
        std::array<CVector, CVertexBuffer::MaxStage> Uvws{};
        CRGBA Color = CRGBA::White;
        CRGBA Specular;
    };

    struct CFace
    {
        std::array<CCorner, 3> Corner;
        sint32 MaterialId = 0;
    };

    /// An entry of weight 0 is unused; the first never is.
    struct CSkinWeight
    {
        /// Into the skin's bone names.
        std::array<uint32, KV3D_MESH_SKINNING_MAX_MATRIX> MatrixId{};
        std::array<float, KV3D_MESH_SKINNING_MAX_MATRIX> Weights{};

        bool operator==(const CSkinWeight &) const = default;
        void serial(IStream &stream);
    };

    /// Which vertex of the built buffer a corner became.
    struct CCornerLink
    {
        uint32 FaceIndex = 0;
        uint32 CornerIndex = 0;
        uint32 VertexIndex = 0;
    };

    struct CSewingVertex
    {
        CVector Pos;
        CVector Normal;
    };

    /// A closed border that progressive meshes share, so that they simplify it alike.
    struct CSewingInterface
    {
        std::vector<CSewingVertex> Vertices;
    };

    struct CSewingLink
    {
        /// -1 for a vertex on no interface.
        sint32 InterfaceIndex = -1;
        sint32 InterfaceVertexIndex = 0;
    };

    struct CMeshBuildData
    {
        /// The flags of CVertexBuffer.
        uint32 VertexFlags = 0;
        /// 2 or 3, for each set of texture coordinates.
        std::array<uint8, CVertexBuffer::MaxStage> NumCoords{2, 2, 2, 2, 2, 2, 2, 2};
        CVertexBuffer::TUVRouting UVRouting{0, 1, 2, 3, 4, 5, 6, 7};
        std::vector<CVector> Vertices;
        std::vector<CSkinWeight> SkinWeights;
        std::vector<std::string> BonesNames;
        std::vector<CFace> Faces;
        /// They index the built vertices; see `CornerLinks`.
        std::vector<CMorphTarget> BlendShapes;
        /// Written by the build: three for each face, in order.
        std::vector<CCornerLink> CornerLinks;
        CCountedPtr<IMeshVertexProgram> MeshVertexProgram;
        std::vector<CSewingInterface> SewingInterfaces;
        /// Empty, or one for each vertex.
        std::vector<CSewingLink> SewingInterfaceLinks;

        bool isSkinned() const
        {
            return (VertexFlags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag &&
                   SkinWeights.size() == Vertices.size();
        }

        /// Throws Exception when a face names a vertex or a material that does not exist.
        void checkFaces(uint32 materialCount) const;
        /// Around all of `Vertices`, which must not be empty.
        KVMISC::CAxisBox makeBBox() const;
        /// Gives the buffer those values, with the sizes and the routing of the texture coordinates described here.
        void setVertexFormat(CVertexBuffer &buffer, uint32 flags) const;
    };

    /// The triangles of one material.
    struct CRdrPass
    {
        uint32 MaterialIndex = 0;
        CIndexBuffer PBlock{"CMesh::CRdrPass::PBlock"};
        /// The same, shifted to the geometry's place in a shared vertex heap.
        CIndexBuffer VBHeapPBlock{"CMesh::CRdrPass::VBHeapPBlock"};

        CRdrPass() { PBlock.setFormat(CIndexBuffer::Indices16); }
        CRdrPass(const CRdrPass &other) { *this = other; }
        CRdrPass &operator=(const CRdrPass &) = default;

        void serial(IStream &stream);
    };

    KVMISC_CLASS_NAME(CMesh)

    CMesh();
    CMesh(const CMesh &other);
    CMesh &operator=(const CMesh &other);
    ~CMesh() override;

    /// See CMeshGeom::build.
    void build(const CMeshBaseBuildData &base, CMeshBuildData &build);
    void build(const CMeshBaseBuildData &base, const CMeshGeom &geometry);
    /// Drops the materials that no face uses. `remap` gets the new index of each former one, or -1.
    void optimizeMaterialUsage(std::vector<sint32> &remap);
    void setBlendShapes(const std::vector<CMorphTarget> &blendShapes);

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    void render(IDriver *drv, CTransformShape *trans, bool passOpaque) override;
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, bool passOpaque) override;
    /// A plain mesh takes no part in load balancing.
    float getNumTriangles(float /*distance*/) override { return 0; }
    IMeshGeom *getBlockRenderGeom(CTransformShape *trans, float &polygonCount) const override;
    void buildGeometryCopy() override;

    CMeshGeom &getMeshGeom() { return *_MeshGeom; }
    const CMeshGeom &getMeshGeom() const { return *_MeshGeom; }
    const CVertexBuffer &getVertexBuffer() const;
    /// The same buffer, for a user that brings its colours to the driver's byte order before reading them.
    CVertexBuffer &getVertexBuffer();
    uint32 getNbMatrixBlock() const;
    uint32 getNumRenderPasses(uint32 block) const;
    const CIndexBuffer &getRenderPassIndexBuffer(uint32 block, uint32 pass) const;
    uint32 getRenderPassMaterial(uint32 block, uint32 pass) const;

    void computeBonesId(CSkeletonModel *skeleton);
    void updateSkeletonUsage(CSkeletonModel *skeleton, bool increment);

private:
    void compileRunTime();

    const std::unique_ptr<CMeshGeom> _MeshGeom;
};

} // namespace KV3D
