/*
 * Queues mesh instances and draws them grouped by geometry. addInstance puts an instance into the
 * queue of its geometry's heap block and links it to the earlier ones of that geometry; flush
 * walks these links, draws, and empties the queues. Block 0 takes the geometries that have no
 * place in a vertex heap.
 */
#include "wyx/3d/mesh/mesh_block_manager.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

namespace
{

// A heap id packs slot and block: slot 3 in block 1 gives 3 << 8 | 1 = 769, where 769 & 255 is the
// block and 769 >> 8 the slot. An id of 0 stands for no heap.
constexpr uint32 HeapBits = 8;
constexpr uint32 HeapMask = (1 << HeapBits) - 1;
constexpr size_t InitialQueueLength = 100;

} // namespace

CMeshBlockManager::CMeshBlockManager() : _HeapBlocks(1)
{
    _HeapBlocks[0].Instances.reserve(InitialQueueLength);
    _HeapBlocks[0].Geometries.reserve(InitialQueueLength);
}

CMeshBlockManager::~CMeshBlockManager()
{
    releaseVBHeaps();
}

void CMeshBlockManager::addInstance(IMeshGeom *geometry, CTransformShape *instance, float polygonCount)
{
    if (!geometry->_MeshBlockManager)
    {
        // Set whatever the allocation gives, so a heap is sought once, and a geometry that got
        // none stays in block 0.
        geometry->_MeshBlockManager = this;
        allocateMeshVBHeap(*geometry);
    }

    CHeapBlock &block = _HeapBlocks[geometry->_MeshVBHeapId & HeapMask];
    // A negative root means that the geometry is not queued yet, so it is listed once however many
    // instances follow.
    if (geometry->_RootInstanceId < 0)
        block.Geometries.push_back(geometry);
    // Next takes the former root, which makes a list with the newest first: instances at 0, 2 and
    // 5 give root 5 and the links 5, 2, 0, -1. Indices stay valid when the vector grows, as
    // pointers would not.
    block.Instances.push_back({instance, polygonCount, geometry->_RootInstanceId});
    geometry->_RootInstanceId = static_cast<sint32>(block.Instances.size() - 1);
}

void CMeshBlockManager::flush(IDriver *drv, CScene *scene, CRenderTrav *renderTrav)
{
    KV_TIMED_SCOPE("KV3D_MeshBlockManager");
    kvassert(drv && scene && renderTrav);

    for (CHeapBlock &block : _HeapBlocks)
    {
        _Context = {drv, scene, renderTrav, &block != &_HeapBlocks[0]};
        for (IMeshGeom *geometry : block.Geometries)
        {
            renderGeometry(*geometry, block);
            // Without this reset the next addInstance would link to an entry that has been
            // cleared, and would not list the geometry again.
            geometry->_RootInstanceId = -1;
        }
        block.Instances.clear();
        block.Geometries.clear();
    }
}

void CMeshBlockManager::renderGeometry(IMeshGeom &geometry, const CHeapBlock &block)
{
    const auto forEachInstance = [&](auto draw)
    {
        for (sint32 id = geometry._RootInstanceId; id >= 0; id = block.Instances[id].Next)
        {
            const CQueuedInstance &queued = block.Instances[id];
            geometry.activateBlockInstance(_Context, queued.Instance, queued.PolygonCount, nullptr);
            draw(queued);
        }
    };
    const auto drawPass = [&](const CQueuedInstance &queued, uint32 pass)
    { geometry.renderBlockPass(_Context, queued.Instance, queued.PolygonCount, pass); };
    const auto drawAllPasses = [&](const CQueuedInstance &queued)
    {
        const uint32 passCount = geometry.getBlockPassCountForInstance(queued.Instance);
        for (uint32 pass = 0; pass < passCount; ++pass)
            drawPass(queued, pass);
    };

    geometry.beginMesh(_Context);
    // Sorted per material, a pass is drawn for all instances before the next pass, at the price of
    // activating the instances again for each pass.
    if (geometry.isBlockSortedPerMaterial())
    {
        for (uint32 pass = 0; pass < geometry.getBlockPassCount(); ++pass)
            forEachInstance([&](const CQueuedInstance &queued) { drawPass(queued, pass); });
    }
    else
    {
        forEachInstance(drawAllPasses);
    }
    geometry.finishMesh(_Context);
}

bool CMeshBlockManager::addVBHeap(IDriver *, uint32, uint32)
{
    return false;
}

void CMeshBlockManager::allocateMeshVBHeap(IMeshGeom &geometry)
{
    uint32 vertexFormat = 0;
    uint32 vertexCount = 0;
    if (!geometry.getVertexHeapInfo(vertexFormat, vertexCount) || vertexCount == 0)
        return;
    const auto heap = _HeapMap.find(vertexFormat);
    if (heap == _HeapMap.end())
        return;

    CHeapBlock &block = _HeapBlocks[heap->second];
    // A new slot goes through FreeIds as well, so the lines below serve new and reused slots
    // alike.
    if (block.FreeIds.empty())
    {
        block.FreeIds.push_back(static_cast<uint32>(block.AllocatedMeshGeoms.size()));
        block.AllocatedMeshGeoms.emplace_back();
    }
    const uint32 slot = block.FreeIds.back();
    block.FreeIds.pop_back();
    block.AllocatedMeshGeoms[slot] = &geometry;
    geometry._MeshVBHeapId = slot << HeapBits | heap->second;
}

void CMeshBlockManager::freeMeshVBHeap(IMeshGeom *mesh)
{
    kvassert(mesh->_MeshVBHeapId);
    CHeapBlock *vbHeapBlock = &_HeapBlocks[mesh->_MeshVBHeapId & HeapMask];
    const uint32 meshId = mesh->_MeshVBHeapId >> HeapBits;
    mesh->_MeshVBHeapId = 0;

    const bool isSlot = meshId < vbHeapBlock->AllocatedMeshGeoms.size();
    kvassertAs(isSlot, "meshId<vbHeapBlock->AllocatedMeshGeoms.size()");
    if (!isSlot)
        return;
    vbHeapBlock->AllocatedMeshGeoms[meshId] = nullptr;
    vbHeapBlock->FreeIds.push_back(meshId);
}

void CMeshBlockManager::releaseVBHeaps()
{
    for (const CHeapBlock &block : _HeapBlocks)
    {
        // A reference to the entry, not a copy of the pointer: freeMeshVBHeap nulls the entry, and
        // the assertion below has to see that.
        for (IMeshGeom *const &geometry : block.AllocatedMeshGeoms)
        {
            if (geometry)
                freeMeshVBHeap(geometry);
            kvassertAs(!geometry, "hb->AllocatedMeshGeoms[i] == NULL");
        }
    }
    // Block 0 stays, because the geometries whose ids are now 0 are queued there.
    _HeapBlocks.resize(1);
    _HeapMap.clear();
}

} // namespace KV3D
