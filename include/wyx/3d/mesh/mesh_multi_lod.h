#pragma once

#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/mesh/mesh_geom_interface.h"

#include <memory>
#include <vector>

namespace KV3D
{

class CMeshMultiLodInstance;

/// A mesh with one geometry for each range of distances. The furthest may be coarse: a few triangles that are not
/// drawn by themselves, but in the one batch of the scene's CCoarseMeshManager.
class CMeshMultiLod : public CMeshBase
{
public:
    struct CMeshSlot
    {
        static constexpr uint8 FadeIn = 1;
        static constexpr uint8 FadeOut = 2;
        static constexpr uint8 CoarseMesh = 4;
        static constexpr uint8 HasOpaqueMaterial = 8;
        static constexpr uint8 HasBlendedMaterial = 16;

        /// Null draws nothing. That of a coarse slot is a CMeshGeom.
        std::unique_ptr<IMeshGeom> MeshGeom;
        /// Over its range the slot asks for distance x `Slope` + `Offset` triangles.
        float Slope = 0;
        float Offset = 0;
        float DistMax = 0;
        /// What it asks for at `DistMax`.
        float EndPolygons = 0;
        /// How far before its range the slot fades in; the last one also fades out over this length.
        float BlendLength = 0;
        uint8 Flags = 0;
        uint32 CoarseNumTris = 0;
        std::vector<uint16> CoarseTriangleIndices;

        bool has(uint8 flag) const { return (Flags & flag) != 0; }
        /// For a coarse slot only.
        CMeshGeom &getCoarseGeom() const;
        void serial(IStream &stream);
    };

    struct CLodMeshSlot
    {
        std::unique_ptr<IMeshGeom> MeshGeom;
        float DistMax = 0;
        float BlendLength = 0;
        /// Those of CMeshSlot.
        uint32 Flags = 0;
    };

    struct CMeshMultiLodBuildData
    {
        bool StaticLod = false;
        CMeshBaseBuildData BaseMesh;
        std::vector<CLodMeshSlot> LodMeshes;
    };

    KVMISC_CLASS_NAME(CMeshMultiLod)

    /// Takes the geometries out of `mbuild`. Throws Exception, before that, for a coarse one that is not a CMeshGeom.
    void build(CMeshMultiLodBuildData &mbuild);

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    void render(IDriver *drv, CTransformShape *trans, bool passOpaque) override;
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, bool passOpaque) override;
    float getNumTriangles(float distance) override { return getNumTrianglesAt(distance, -1); }
    IMeshGeom *getBlockRenderGeom(CTransformShape *trans, float &polygonCount) const override;
    void buildGeometryCopy() override;

    /// Stretches the ranges so that the last ends at `coarseMeshDistance`, unless that is -1 or 0.
    float getNumTrianglesAt(float distance, float coarseMeshDistance) const;
    /// For a progressive geometry in the first slot.
    void setMRMDistances(float finest, float middle, float coarsest);

    /// By increasing distance.
    const std::vector<CMeshSlot> &getSlots() const { return _Slots; }
    uint32 getNumSlotMesh() const { return static_cast<uint32>(_Slots.size()); }
    /// Null for an empty slot.
    IMeshGeom *getMeshGeom(uint32 slot);
    const IMeshGeom *getMeshGeom(uint32 slot) const;
    IMeshGeom *getSlotMeshGeom(uint32 slot, bool &coarse);
    bool isStaticLod() const { return _IsStaticLod; }

private:
    friend class CMeshMultiLodInstance;

    void computePolygonCurves();
    void compileRunTime();
    void compileCoarseMeshes();
    IMeshGeom *findFirstGeometry() const;

    /// The instance's slot, unless it has none or that is fading out.
    const CMeshSlot *findSteadySlot(const CMeshMultiLodInstance &instance) const;
    template <class TDraw>
    void forEachDrawnSlot(const CMeshMultiLodInstance &instance, bool passOpaque, TDraw &&draw);
    static void renderFadingCoarseMesh(const CMeshSlot &slot, IDriver *drv, const CMeshMultiLodInstance &instance,
                                       uint32 drawFlags, float globalAlpha);
    static void renderCoarseMesh(const CMeshSlot &slot, IDriver *drv, CMeshMultiLodInstance &instance);

    bool _IsStaticLod = false;
    std::vector<CMeshSlot> _Slots;
};

} // namespace KV3D
