/*
 * Creates instances of the mesh and draws them from the slots that the instance has chosen.
 * forEachDrawnSlot decides which slots are due in a pass and with what alpha, and render and
 * profileSceneRender share it so that both see the same slots. A coarse mesh takes one of two
 * ways: while fading it is drawn by itself with the manager's material, and when steady it joins
 * the manager's batch in the opaque pass.
 */
#include "wyx/3d/mesh/mesh_multi_lod.h"

#include "wyx/3d/mesh/coarse_mesh_manager.h"
#include "wyx/3d/mesh/mesh_blender.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_multi_lod_instance.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>

namespace KV3D
{

namespace
{

constexpr sint32 NoSlot = CMeshMultiLodInstance::NoSlot;
// A fading slot is drawn in the transparent pass alone, so that one draw must include its opaque
// materials as well.
constexpr uint32 DrawFading =
    IMeshGeom::DrawOpaqueMaterials | IMeshGeom::DrawBlendedMaterials | IMeshGeom::DrawGlobalAlpha;

// An instance shows one coarse mesh at a time, so its single vertex buffer is made for the largest
// of them.
uint32 countLargestCoarseMesh(const std::vector<CMeshMultiLod::CMeshSlot> &slots)
{
    uint32 vertexCount = 0;
    for (const CMeshMultiLod::CMeshSlot &slot : slots)
    {
        if (slot.has(CMeshMultiLod::CMeshSlot::CoarseMesh))
            vertexCount = std::max(vertexCount, slot.getCoarseGeom().getVertexBuffer().getNumVertices());
    }
    return vertexCount;
}

} // namespace

CMeshGeom &CMeshMultiLod::CMeshSlot::getCoarseGeom() const
{
    // The cast is unchecked. It holds for slots flagged CoarseMesh, since build refuses other
    // geometry for them and serial checks the same condition.
    return static_cast<CMeshGeom &>(*MeshGeom);
}

CTransformShape *CMeshMultiLod::createInstance(CScene &scene)
{
    auto *instance = scene.createModel<CMeshMultiLodInstance>(MeshMultiLodInstanceId);
    if (!instance)
        return nullptr;
    // initRenderFilterType does nothing while Shape is null, so this must come before it.
    instance->Shape = this;
    instanciateMeshBase(instance, &scene);
    // With vertices of 24 bytes and coarse meshes of 12 and 30 vertices, the buffer takes 720
    // bytes. Without a manager it stays empty.
    if (const CCoarseMeshManager *manager = scene.getCoarseMeshManager())
        instance->_CoarseMeshVB.assign(size_t{manager->getVertexSize()} * countLargestCoarseMesh(_Slots), 0);
    for (const CMeshSlot &slot : _Slots)
    {
        if (slot.MeshGeom)
            slot.MeshGeom->initInstance(instance);
    }
    instance->initRenderFilterType();
    return instance;
}

/// Calls `draw` with a slot, its polygon count, the draw flags and the global alpha, for all but a batched slot.
template <class TDraw>
void CMeshMultiLod::forEachDrawnSlot(const CMeshMultiLodInstance &instance, bool passOpaque, TDraw &&draw)
{
    // The incoming level is drawn first and leaves the depth buffer alone, so it cannot hide the
    // outgoing level drawn after it. Its alpha complements the other's: at a blend factor of 0.75
    // it gets 0.25.
    if (instance._BlendSlot != NoSlot && !passOpaque)
        draw(_Slots[instance._BlendSlot], instance._BlendPolygonCount, DrawFading | IMeshGeom::DrawGlobalAlphaNoZWrite,
             1 - instance._BlendFactor);
    if (instance._ChosenSlot == NoSlot)
        return;

    // The index is valid and the slot has a geometry, because enterSlot sets _ChosenSlot only
    // then.
    const CMeshSlot &chosen = _Slots[instance._ChosenSlot];
    if (instance._FadingOut)
    {
        kvassertAs(!passOpaque, "passOpaque==false");
        draw(chosen, instance._ChosenPolygonCount, DrawFading, instance._BlendFactor);
    }
    else if (!chosen.has(CMeshSlot::CoarseMesh))
    {
        // A level that does not fade out stays at full alpha while its neighbour blends in over
        // it. A steady coarse mesh is left out here because render adds it to the batch.
        draw(chosen, instance._ChosenPolygonCount, IMeshGeom::getPassDrawFlags(passOpaque), 1.f);
    }
}

void CMeshMultiLod::render(IDriver *drv, CTransformShape *trans, bool passOpaque)
{
    auto &instance = static_cast<CMeshMultiLodInstance &>(*trans);
    forEachDrawnSlot(instance, passOpaque,
                     [&](const CMeshSlot &slot, float polygonCount, uint32 drawFlags, float globalAlpha)
                     {
                         if (slot.has(CMeshSlot::CoarseMesh))
                             renderFadingCoarseMesh(slot, drv, instance, drawFlags, globalAlpha);
                         else
                             slot.MeshGeom->render(drv, trans, polygonCount, drawFlags, globalAlpha);
                     });

    const CMeshSlot *steady = findSteadySlot(instance);
    // The transparent pass must not add the mesh again, or it would be in the batch twice.
    if (passOpaque && steady && steady->has(CMeshSlot::CoarseMesh))
        renderCoarseMesh(*steady, drv, instance);
}

// Profiles the slots that render would draw directly; batched coarse meshes are not counted here.
void CMeshMultiLod::profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, bool passOpaque)
{
    forEachDrawnSlot(static_cast<CMeshMultiLodInstance &>(*trans), passOpaque,
                     [&](const CMeshSlot &slot, float polygonCount, uint32 drawFlags, float)
                     { slot.MeshGeom->profileSceneRender(renderTrav, trans, polygonCount, drawFlags); });
}

// A slot stays steady while the next one fades in, as only its own fading out disqualifies it.
const CMeshMultiLod::CMeshSlot *CMeshMultiLod::findSteadySlot(const CMeshMultiLodInstance &instance) const
{
    return instance._ChosenSlot != NoSlot && !instance._FadingOut ? &_Slots[instance._ChosenSlot] : nullptr;
}

// Null tells the caller that the instance has no steady slot fit for block rendering, and
// polygonCount is then left untouched.
IMeshGeom *CMeshMultiLod::getBlockRenderGeom(CTransformShape *trans, float &polygonCount) const
{
    const auto &instance = static_cast<const CMeshMultiLodInstance &>(*trans);
    const CMeshSlot *slot = findSteadySlot(instance);
    if (!slot || slot->has(CMeshSlot::CoarseMesh) || !slot->MeshGeom->supportsBlockRendering())
        return nullptr;
    polygonCount = instance._ChosenPolygonCount;
    return slot->MeshGeom.get();
}

void CMeshMultiLod::renderFadingCoarseMesh(const CMeshSlot &slot, IDriver *drv, const CMeshMultiLodInstance &instance,
                                           uint32 drawFlags, float globalAlpha)
{
    CCoarseMeshManager *manager = instance.getOwnerScene()->getCoarseMeshManager();
    if (!manager)
        return;

    CMaterial &material = manager->getMaterial();
    CMeshGeom &geometry = slot.getCoarseGeom();
    const bool disableZWrite = (drawFlags & IMeshGeom::DrawGlobalAlphaNoZWrite) != 0;
    CMeshBlender blender;
    // The material belongs to the manager and is shared, so the changes made here must be undone
    // after the draw, with the same disableZWrite.
    blender.prepareGlobalAlphaCoarse(material, *drv, instance.getCoarseMeshLighting(), globalAlpha, disableZWrite);
    // The batch reads these vertices back.
    geometry.getVertexBuffer().setPreferredMemory(CVertexBuffer::RAMPreferred, false);
    geometry.renderSimpleWithMaterial(drv, instance.getWorldMatrix(), material);
    blender.restoreGlobalAlphaCoarse(material, *drv, disableZWrite);
}

void CMeshMultiLod::renderCoarseMesh(const CMeshSlot &slot, IDriver *drv, CMeshMultiLodInstance &instance)
{
    const CScene &scene = *instance.getOwnerScene();
    CCoarseMeshManager *manager = scene.getCoarseMeshManager();
    // The vertices are updated last in this chain, so an instance that is filtered out costs no
    // vertex work.
    if (!manager || (scene.getRenderFilterFlags() & FilterCoarseMesh) == 0 ||
        !instance.updateCoarseVertices(slot, *drv, *manager))
        return;

    const auto add = [&]
    {
        return manager->addMesh(instance._LastCoarseMeshNumVertices, instance._CoarseMeshVB.data(), slot.CoarseNumTris,
                                slot.CoarseTriangleIndices.data());
    };
    // When the batch refuses the mesh, what it has gathered is drawn to make room, and the mesh is
    // offered once more.
    if (!add())
    {
        manager->flushRender(drv);
        add();
    }
}

} // namespace KV3D
