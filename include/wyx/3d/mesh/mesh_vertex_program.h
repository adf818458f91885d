#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/stream/streamable.h"

namespace KV3D
{

class CMaterial;
class CMeshBaseInstance;
class CScene;
class CVertexBuffer;
class IDriver;

/// Replaces the fixed transform and lighting of a mesh. Geometries share it through counted pointers.
class IMeshVertexProgram : public CRefCount, public KVMISC::IStreamable
{
public:
    virtual void initInstance(CMeshBaseInstance *instance) = 0;

    /// On false the mesh is drawn without the program, and neither `setupMaterial` nor `end` follows.
    virtual bool begin(IDriver *drv, CScene *scene, CMeshBaseInstance *instance, const CMatrix &invertedModelMatrix,
                       const CVector &viewerPos) = 0;
    virtual void end(IDriver *drv) = 0;
    /// Before each render pass.
    virtual void setupMaterial(const CMaterial &material, IDriver *drv, CScene *scene, CVertexBuffer *vertices) = 0;

    /// Whether the last set of texture coordinates holds a tangent, which skinning must then turn like the normal.
    virtual bool usesTangentSpace() const { return false; }
    /// The furthest that the program moves a vertex.
    virtual float maxVertexMove() const { return 0; }

    // Drawing many instances in a row; see CMeshBlockManager.

    virtual bool supportsMeshBlocks() const { return false; }
    virtual bool canRenderBlocks(IDriver * /*drv*/) const { return false; }
    virtual void beginMeshBlock(IDriver * /*drv*/, CScene * /*scene*/) {}
    virtual void beginMBRInstance(IDriver * /*drv*/, CScene * /*scene*/, CMeshBaseInstance * /*instance*/,
                                  const CMatrix & /*invertedModelMatrix*/)
    {
    }
    virtual void endMeshBlock(IDriver * /*drv*/) {}
};

} // namespace KV3D
