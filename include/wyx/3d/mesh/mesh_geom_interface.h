#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/stream/streamable.h"

#include <vector>

namespace KV3D
{

class CMaterial;
class CMeshBaseInstance;
class CMeshBlockManager;
class CRenderTrav;
class CScene;
class CTransformShape;
class CVertexBuffer;
class IDriver;
struct CMeshProfile;

struct CBlockRenderContext
{
    IDriver *Driver = nullptr;
    CScene *Scene = nullptr;
    CRenderTrav *RenderTrav = nullptr;
    /// The vertices are in a shared heap, which is already the current buffer.
    bool ThroughVertexHeap = false;
};

/// The triangles of a mesh shape, shared by all its instances. It names materials by their index in the shape, and
/// draws with the copies of the instance: every model given to it is a CMeshBaseInstance.
class IMeshGeom : public KVMISC::IStreamable
{
public:
    static constexpr uint32 DrawOpaqueMaterials = 1;
    static constexpr uint32 DrawBlendedMaterials = 2;
    static constexpr uint32 DrawInOpaquePass = 4;
    static constexpr uint32 DrawGlobalAlpha = 8;
    static constexpr uint32 DrawGlobalAlphaNoZWrite = 16;

    /// The flags that draw what belongs in one pass of the render traversal.
    static constexpr uint32 getPassDrawFlags(bool passOpaque)
    {
        return passOpaque ? DrawOpaqueMaterials | DrawInOpaquePass : DrawBlendedMaterials;
    }
    static bool isMaterialDrawn(const CMaterial &material, uint32 drawFlags);

    IMeshGeom() = default;
    /// What the block manager keeps in a geometry is not copied.
    IMeshGeom(const IMeshGeom &) : IStreamable() {}
    IMeshGeom &operator=(const IMeshGeom &) { return *this; }
    ~IMeshGeom() override;

    virtual void initInstance(CMeshBaseInstance *instance) = 0;
    /// False when surely outside. The planes are in world space and face outward.
    virtual bool clip(const std::vector<CPlane> & /*pyramid*/, const CMatrix & /*worldMatrix*/) { return true; }
    virtual void render(IDriver *drv, CTransformShape *trans, float polygonCount, uint32 drawFlags,
                        float globalAlpha) = 0;
    /// Called by the skeleton, which has set the model matrix and the lights.
    virtual void renderSkin(CTransformShape *trans, float alphaMRM) = 0;
    virtual bool hasMeshVertexProgram() const { return false; }
    virtual void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, float polygonCount,
                                    uint32 drawFlags) = 0;
    virtual float getNumTrianglesAt(float distance) const = 0;
    virtual const KVMISC::CAxisBoxExt &getBoundingBox() const = 0;
    /// Whether a shape with that many materials has all those that the render passes name.
    virtual bool hasMaterialsBelow(uint32 materialCount) const = 0;

    // Drawing many instances in a row; see CMeshBlockManager. A geometry that does not, keeps these defaults.

    virtual bool supportsBlockRendering() const { return false; }
    /// Whether each pass is drawn for all the instances before the next.
    virtual bool isBlockSortedPerMaterial() const { return false; }
    virtual uint32 getBlockPassCount() const { return 0; }
    virtual uint32 getBlockPassCountForInstance(CTransformShape * /*trans*/) const { return 0; }
    virtual void beginMesh(CBlockRenderContext & /*context*/) {}
    virtual void activateBlockInstance(CBlockRenderContext & /*context*/, CTransformShape * /*trans*/,
                                       float /*polygonCount*/, void * /*vertexDest*/)
    {
    }
    virtual void renderBlockPass(CBlockRenderContext & /*context*/, CTransformShape * /*trans*/, float /*polygonCount*/,
                                 uint32 /*pass*/)
    {
    }
    virtual void finishMesh(CBlockRenderContext & /*context*/) {}
    /// False when the vertices cannot go into a shared heap.
    virtual bool getVertexHeapInfo(uint32 & /*vertexFormat*/, uint32 & /*vertexCount*/) const { return false; }
    virtual void computeMeshVBHeap(void * /*dest*/, uint32 /*firstIndex*/) {}
    virtual bool needsInstanceVertexFill() const { return false; }

protected:
    /// The box is worth testing as well as its sphere from this radius up.
    static constexpr float PreciseClippingRadius = 5;

    /// The usual `clip`: the sphere around the bounding box, and with `precise` the box itself.
    bool clipBoundingBox(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix, bool precise) const;
    /// Counts one drawn instance, unless it has no triangle.
    void addToProfile(CMeshProfile &profile, const CVertexBuffer &vertices, uint32 triangleCount,
                      uint32 drawFlags) const;

private:
    friend class CMeshBlockManager;

    /// The instance last queued in this frame, or -1.
    sint32 _RootInstanceId = -1;
    CMeshBlockManager *_MeshBlockManager = nullptr;
    /// The heap in the low byte, the slot above it; 0 for none.
    uint32 _MeshVBHeapId = 0;
};

} // namespace KV3D
