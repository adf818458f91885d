#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_hint_rotate_the_same.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/kinds/ps_shape_particle.h"
#include "wyx/3d/particle/kinds/ps_stage_tex_anim.h"

#include <array>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CMesh;
class CScene;
class CShapeBank;

/// Draws a copy of a mesh at every particle, without a model in the scene: placed at the particle, scaled by its
/// size, turned by its plane basis (or by one of a few shared spinning orientations) and coloured by its colour.
/// Several meshes of one vertex layout may be listed, and each particle shows a blend of two of them chosen by its
/// morph position. Copies are drawn 64 at a time with the mesh's own materials.
class CPSConstraintMesh : public CPSParticle,
                          public CPSSizedParticle,
                          public CPSRotated3DPlaneParticle,
                          public CPSHintParticleRotateTheSame,
                          public CPSShapeParticle,
                          public CPSColoredParticle
{
public:
    KVMISC_CLASS_NAME(CPSConstraintMesh)

    static constexpr uint32 ConstraintMeshMaxNumPrerotatedModels = 32;
    static constexpr uint32 ConstraintMeshMaxVertices = 512;
    static constexpr uint32 ConstraintMeshBatchSize = 64;

    /// What `getShapeVertexCounts` gives for a name that did not become a mesh.
    enum TError : sint32
    {
        ShapeNotLoaded = -1,
        ShapeNotAMesh = -2,
        ShapeTooManyVertices = -3
    };

    enum TMeshTexAnimType : uint32
    {
        NoTexAnim = 0,
        StageTexAnim = 1,
        Last = 2
    };

    /// One render pass of a display: the material drawn with, rewritten before each draw from the mesh's own,
    /// and the pass's triangles 64 times over, each copy shifted to its own block of vertices.
    struct CRdrPass
    {
        CMaterial Material;
        CMaterial MeshMaterial;
        CIndexBuffer PbLine{"CPSMesh::CRdrPass::PbLine"};
        CIndexBuffer PbTri{"CPSMesh::CRdrPass::PbTri"};

        CRdrPass();
    };

    /// What 64 copies of one mesh in one vertex format are drawn from.
    struct CMeshDisplay
    {
        std::vector<CRdrPass> RenderPasses;
        CVertexBuffer VertexBuffer{"CPSConstraintMesh::CMeshDisplay"};
    };

    /// The displays of the last meshes drawn, shared by every constraint mesh of the process, the most recently
    /// used first. An entry goes with its mesh: a mesh built later at the same address gets a display of its own.
    /// Kinds that write their particles' colours into the copies draw from displays of their own, so that the
    /// copies of a mesh with colours keep the mesh's for the kinds that do not.
    class CMeshDisplayShare
    {
    public:
        explicit CMeshDisplayShare(uint32 maxDisplays) : _MaxDisplays(maxDisplays) {}

        /// `meshVb` holds the mesh's vertices in system memory; `format` is its format, with or without the
        /// primary colour; `particleColors` tells whether the caller writes the colours of its copies.
        CMeshDisplay &getMeshDisplay(const CMesh *mesh, const CVertexBuffer &meshVb, uint32 format,
                                     bool particleColors = false);
        uint32 getDisplayCount() const { return _DisplayCount; }

    private:
        struct CMeshDisplayEntry
        {
            /// Null once the mesh is gone.
            KVMISC::CWeakRefPtr<CMesh> Mesh;
            uint32 Format = 0;
            bool ParticleColors = false;
            CMeshDisplay Display;
        };

        static void buildRdrPassSet(std::vector<CRdrPass> &passes, const CMesh &mesh);
        static void buildVB(CVertexBuffer &destVb, const CVertexBuffer &meshVb, uint32 destFormat);
        void dropDeadEntries();

        uint32 _MaxDisplays;
        uint32 _DisplayCount = 0;
        std::list<CMeshDisplayEntry> _Displays;
    };

    /// Empty shape list: the first update names the placeholder mesh.
    CPSConstraintMesh();
    /// Gives the meshes back to the shape bank.
    ~CPSConstraintMesh() override;

    /// Version 4. Throws EInvalidDataStream for more shared orientations than the kind can spin; the orientation of
    /// every particle the owner may hold is charged to what the stream may unfold to.
    void serial(IStream &stream) override;
    /// Also refuses a morph scheme that keeps values, when it does not keep one for each particle of the owner.
    void checkRead(const IStream &stream) const override;

    void step(PSPass pass) override;
    /// Gives the meshes back to the bank they came from: the next scene names them again from its own.
    void releaseAllRef() override;
    void draw(bool opaque) override;
    bool hasTransparentFaces() const override;
    bool hasOpaqueFaces() const override;
    bool hasLightableFaces() const override;
    bool acceptsGlobalColorLighting() const override { return false; }
    uint32 getNumWantedTris() const override;
    float getZBias() const override { return 0; }
    void setDepthBias(float) override {}

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    // Shape list. A query first turns changed names into meshes, once the kind is in a scene.

    void setShape(const std::string &shapeName) override;
    /// The single name of the list.
    std::string getShape() const override;
    void setShape(uint32 index, const std::string &shapeName);
    const std::string &getShape(uint32 index) const;
    void setShapeList(const std::string *shapeNames, uint32 count);
    /// `shapeNames` has room for `getShapeCount` names.
    void getShapeList(std::string *shapeNames) const;
    uint32 getShapeCount() const;
    bool allShapesValid() const;
    /// For each name, its mesh's vertex count or a `TError`; false when one name failed, or outside a scene (with
    /// no entry).
    bool getShapeVertexCounts(std::vector<sint32> &numVerts);

    // Morphing: 0 is the first mesh, k + f blends meshes k and k + 1.

    /// Drops the scheme.
    void setMorphPosition(float position);
    float getMorphPosition() const { return _MorphPosition; }
    void setMorphPositionScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getMorphPositionScheme() const { return _MorphPositionScheme.get(); }

    // Shared orientations

    /// At most 32 orientations.
    void hintRotateTheSame(uint32 nbConfiguration, float minAngularVelocity, float maxAngularVelocity) override;

    // Materials

    /// Makes texture stage `stage` of every pass multiply its texture by the vertex colour.
    void forceStageModulationByColor(uint32 stage, bool force);
    bool isStageModulationForced(uint32 stage) const;
    void forceVertexColorLighting(bool force) { _ForceVertexColorLighting = force; }
    bool isVertexColorLightingForced() const { return _ForceVertexColorLighting; }
    void setTexAnimType(TMeshTexAnimType type);
    TMeshTexAnimType getTexAnimType() const { return _GlobalAnimationEnabled ? StageTexAnim : NoTexAnim; }
    void setGlobalTexAnim(uint32 stage, const CStageTexAnim &anim);
    const CStageTexAnim &getGlobalTexAnim(uint32 stage) const;
    void restartGlobalAnimOnNewElement(bool restart) { _RestartGlobalAnimOnNewElement = restart; }
    bool isGlobalAnimRestartedOnNewElement() const { return _RestartGlobalAnimOnNewElement; }

    /// The buffers that every constraint mesh spins its shared orientations into. The first mesh to spin them
    /// builds them if nothing has yet.
    static void initPrerotatedMeshVB();
    /// The mesh that a list which cannot be drawn falls back to: a cube of side 1 with the placeholder picture.
    static CCountedPtr<CMesh> makePlaceholderCube();
    static CMeshDisplayShare &getDisplayShare() { return _DisplayShare; }

protected:
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    CPSLocated *getPlaneBasisOwnerLocated() const override { return _Owner; }
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override {}

private:
    friend class CPSConstraintMeshHelper;

    /// False outside a scene, where there is nothing to draw.
    bool update(std::vector<sint32> *numVerts = nullptr);
    void updateShapeList() const;
    CScene *findScene() const;
    bool referenceMesh(uint32 index, std::vector<sint32> *numVerts, const CVertexBuffer *&first);
    void useDummyMesh();
    void releaseMeshes();
    void touchShapes();
    CVertexBuffer &getMeshVB(uint32 index);
    CMeshDisplay &getDisplay();

    void setupPassMaterials(float date, std::vector<CRdrPass> &passes, bool opaque);
    void setupPassMaterial(CMaterial &mat, const CMaterial &meshMat) const;
    void resetPassMaterials();
    const CVertexBuffer &prerotateMeshVB(const CVertexBuffer &modelVb);
    void computeColors(CVertexBuffer &outVb, const CVertexBuffer &modelVb, uint32 startIndex, uint32 count,
                       uint32 srcStep, IDriver &driver, CVertexBufferReadWrite &outAccess,
                       const CVertexBufferRead *modelAccess);
    void renderPasses(IDriver &driver, uint32 count, CMeshDisplay &display, bool opaque);

    std::vector<std::string> _MeshShapeFileName;
    std::vector<CCountedPtr<CMesh>> _Meshes;
    std::vector<CVertexBuffer *> _MeshVertexBuffers;
    uint32 _TriangleCount = 0;
    CShapeBank *_ShapeBank = nullptr;
    uint8 _ColorModulatedStages = 0;
    bool _Touched = true;
    bool _TransparentFaces = false;
    bool _OpaqueFaces = false;
    bool _ForceVertexColorLighting = false;
    bool _GlobalAnimationEnabled = false;
    bool _RestartGlobalAnimOnNewElement = false;
    bool _LightableFaces = false;
    bool _AllShapesValid = false;
    /// `_Meshes` holds a placeholder of the kind's own, which the bank never gave.
    bool _OwnPlaceholder = false;
    std::unique_ptr<std::array<CStageTexAnim, IDRV_MAT_MAXTEXTURES>> _GlobalTexAnims;
    float _GlobalAnimStartDate = 0;
    float _MorphPosition = 0;
    std::unique_ptr<CPSAttribMaker<float>> _MorphPositionScheme;

    static CMeshDisplayShare _DisplayShare;
    static CVertexBuffer _PreRotatedMeshVB;
    static CVertexBuffer _PreRotatedMeshVBWithNormal;
    /// A system copy of the vertices of a mesh that the driver holds, or that stores its positions or normals in
    /// other types than three floats or its colours in other types than four bytes, with those in these types.
    struct CResidentMeshCopy
    {
        /// Null once the mesh is gone; no kind then names the copy, as each holds its meshes.
        KVMISC::CWeakRefPtr<CVertexBuffer> Source;
        std::unique_ptr<CVertexBuffer> Copy;
    };
    /// By shape name, as meshes of one name may differ from scene to scene.
    static std::map<std::string, std::vector<CResidentMeshCopy>> _ResidentMeshCopies;
};

} // namespace KV3D
