#pragma once

#include "wyx/3d/mesh/mesh_geom_interface.h"

#include <map>
#include <vector>

namespace KV3D
{

/// Gathers the instances of the opaque pass by geometry, so that each geometry sets its state up once a frame.
/// Geometries are drawn in the order of their first instance, and their instances last first.
class CMeshBlockManager
{
public:
    CMeshBlockManager();
    CMeshBlockManager(const CMeshBlockManager &) = delete;
    CMeshBlockManager &operator=(const CMeshBlockManager &) = delete;
    ~CMeshBlockManager();

    /// Both must live until the next `flush`.
    void addInstance(IMeshGeom *geometry, CTransformShape *instance, float polygonCount);
    void flush(IDriver *drv, CScene *scene, CRenderTrav *renderTrav);

    /// Asks for one vertex buffer shared by all the geometries of a format. Always refused: each keeps its own.
    bool addVBHeap(IDriver *drv, uint32 vertexFormat, uint32 maxVertices);
    void freeMeshVBHeap(IMeshGeom *mesh);
    void releaseVBHeaps();

private:
    struct CQueuedInstance
    {
        CTransformShape *Instance;
        float PolygonCount;
        /// The one queued before it for the same geometry, or -1.
        sint32 Next;
    };

    struct CHeapBlock
    {
        std::vector<CQueuedInstance> Instances;
        std::vector<IMeshGeom *> Geometries;
        /// By slot; null where free.
        std::vector<IMeshGeom *> AllocatedMeshGeoms;
        std::vector<uint32> FreeIds;
    };

    void allocateMeshVBHeap(IMeshGeom &geometry);
    void renderGeometry(IMeshGeom &geometry, const CHeapBlock &block);

    /// The block of each vertex format that has a heap.
    std::map<uint32, uint32> _HeapMap;
    /// Block 0 is for the geometries that are in no heap.
    std::vector<CHeapBlock> _HeapBlocks;
    CBlockRenderContext _Context;
};

} // namespace KV3D
