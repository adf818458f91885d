#include "wyx/3d/mesh/mesh_geom.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mesh/mesh_blender.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/runtime/h_timer.h"

#include <cstring>
#include <utility>

namespace KV3D
{

namespace
{

CMeshBaseInstance &asMeshInstance(CTransformShape *trans)
{
    return *static_cast<CMeshBaseInstance *>(trans);
}

bool isBoundSkin(const CTransform &model)
{
    return model.isSkinned() && model.getFatherSkeletonModel();
}

} // namespace

void CMeshGeom::initInstance(CMeshBaseInstance *instance)
{
    if (_MeshVertexProgram)
        _MeshVertexProgram->initInstance(instance);
}

bool CMeshGeom::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    return clipBoundingBox(pyramid, worldMatrix, _PreciseClipping);
}

void CMeshGeom::render(IDriver *drv, CTransformShape *trans, float, uint32 drawFlags, float globalAlpha)
{
    kvassert(drv);
    if (!drv)
        return;
    if (drv->prefersRamVertexBuffers())
        _VBuffer.setPreferredMemory(CVertexBuffer::RAMPreferred, false);
    CMeshBaseInstance &instance = asMeshInstance(trans);
    kvassertAs(!(_Skinned && isBoundSkin(instance)), "!(_Skinned && mi->isSkinned() && skeleton)");

    KV_TIMED_SCOPE("KV3D_MeshGeom_RenderNormal");
    applyBlendShapes(instance.getBlendShapeFactors());
    drv->setModelMatrix(instance.getWorldMatrix());
    if (_Skinned && !_BindPoseRestored)
        restoreOriginalSkinVertices();

    const bool useProgram = beginVertexProgram(drv, instance);
    if (_MeshVertexProgram && !useProgram)
        fallBackOnFixedLighting(instance);
    renderPasses(drv, instance, useProgram, drawFlags, globalAlpha);
}

void CMeshGeom::renderSkin(CTransformShape *trans, float)
{
    CMeshBaseInstance &instance = asMeshInstance(trans);
    IDriver *drv = instance.getOwnerScene()->getDriver();
    const bool isSkin = _Skinned && isBoundSkin(instance);
    kvassert(drv);
    kvassertAs(isSkin, "_Skinned && mi->isSkinned() && skeleton");
    if (!drv || !isSkin)
        return;

    KV_TIMED_SCOPE("KV3D_MeshGeom_RenderSkinned");
    applyBlendShapes(instance.getBlendShapeFactors());
    applySkin(*instance.getFatherSkeletonModel());
    renderPasses(drv, instance, beginVertexProgram(drv, instance), DrawOpaqueMaterials | DrawBlendedMaterials, 1);
}

void CMeshGeom::applyBlendShapes(CMeshMorpher::TFactors factors)
{
    if (!hasBlendShapes())
        return;
    if (!_Skinned)
    {
        _MeshMorpher.setupBuffers(&_VBufferOriginal, &_VBuffer, usesTangentSpace());
        _MeshMorpher.update(factors);
        return;
    }

    // The first update takes the buffer for the original.
    if (_VBufferOriginal.getNumVertices() == 0 && !_BindPoseRestored)
        restoreOriginalSkinVertices();
    _MeshMorpher.setupSkinnedBuffers(&_VBufferOriginal, &_VBuffer, usesTangentSpace(), &_OriginalSkinVertices,
                                     &_OriginalSkinNormals, &_OriginalTGSpace);
    _MeshMorpher.updateSkinned(factors);
    _BindPoseRestored = false;
}

bool CMeshGeom::beginVertexProgram(IDriver *drv, CMeshBaseInstance &instance)
{
    CScene *scene = instance.getOwnerScene();
    return _MeshVertexProgram && _MeshVertexProgram->begin(drv, scene, &instance, instance.getWorldMatrix().inverted(),
                                                           scene->getRenderTrav().CamPos);
}

void CMeshGeom::fallBackOnFixedLighting(CMeshBaseInstance &instance) const
{
    if (std::exchange(instance._WindTreeFallbackDone, true) ||
        !dynamic_cast<const CMeshVPWindTree *>(_MeshVertexProgram.get()))
        return;

    // A tree's vertex colours are wind weights, which an unlit material would show.
    forEachPass(
        [&](const CMesh::CRdrPass &pass)
        {
            CMaterial &material = instance.Materials[pass.MaterialIndex];
            material.setLighting(true, material.getEmissive(), material.getAmbient(), material.getDiffuse(),
                                 material.getSpecular());
        });
}

void CMeshGeom::renderPasses(IDriver *drv, CMeshBaseInstance &instance, bool useProgram, uint32 drawFlags,
                             float globalAlpha)
{
    const bool fading = (drawFlags & DrawGlobalAlpha) != 0;
    const bool disableZWrite = (drawFlags & DrawGlobalAlphaNoZWrite) != 0;
    const uint8 alphaByte = CMeshBlender::toAlphaByte(globalAlpha);

    drv->activeVertexBuffer(_VBuffer);
    forEachMutablePass(
        [&](CMesh::CRdrPass &pass)
        {
            CMaterial &material = instance.Materials[pass.MaterialIndex];
            if (!isMaterialDrawn(material, drawFlags))
                return;
            CMeshBlender blender;
            if (fading)
                blender.prepareGlobalAlpha(material, *drv, globalAlpha, alphaByte, disableZWrite);
            if (useProgram)
                _MeshVertexProgram->setupMaterial(material, drv, instance.getOwnerScene(), &_VBuffer);
            drawAllTriangles(*drv, pass.PBlock, material);
            if (fading)
                blender.restoreGlobalAlpha(material, *drv, disableZWrite);
        });
    if (useProgram)
        _MeshVertexProgram->end(drv);
}

void CMeshGeom::renderSimpleWithMaterial(IDriver *drv, const CMatrix &worldMatrix, CMaterial &material)
{
    KV_TIMED_SCOPE("KV3D_MeshGeom_RenderSimpleWithMaterial");
    kvassert(drv);
    if (!drv)
        return;
    // Another instance may have left its pose in the buffer: shadows and stuck objects show the mesh unskinned.
    if (_Skinned && !_BindPoseRestored)
        restoreOriginalSkinVertices();
    drv->setModelMatrix(worldMatrix);
    drv->activeVertexBuffer(_VBuffer);
    forEachMutablePass([&](CMesh::CRdrPass &pass) { drawAllTriangles(*drv, pass.PBlock, material); });
}

void CMeshGeom::profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, float, uint32 drawFlags)
{
    uint32 triangleCount = 0;
    forEachPass(
        [&](const CMesh::CRdrPass &pass)
        {
            if (isMaterialDrawn(asMeshInstance(trans).Materials[pass.MaterialIndex], drawFlags))
                triangleCount += countTriangles(pass.PBlock);
        });
    addToProfile(renderTrav->Scene->getProfileResults().Mesh, _VBuffer, triangleCount, drawFlags);
}

void CMeshGeom::beginMesh(CBlockRenderContext &context)
{
    if (context.ThroughVertexHeap)
    {
        kvassertAs(!isBlockUsingProgram(), "(_SupportMBRFlags & MBRCurrentUseVP)==0");
        return;
    }
    if (_MeshVertexProgram && _MeshVertexProgram->canRenderBlocks(context.Driver))
    {
        _SupportMBRFlags |= MBRCurrentUseVP;
        _MeshVertexProgram->beginMeshBlock(context.Driver, context.Scene);
    }
    context.Driver->activeVertexBuffer(_VBuffer);
}

void CMeshGeom::activateBlockInstance(CBlockRenderContext &context, CTransformShape *trans, float, void *)
{
    CMeshBaseInstance &instance = asMeshInstance(trans);
    context.Driver->setModelMatrix(instance.getWorldMatrix());
    instance.changeLightSetup(context.RenderTrav);
    if (isBlockUsingProgram())
        _MeshVertexProgram->beginMBRInstance(context.Driver, context.Scene, &instance,
                                             instance.getWorldMatrix().inverted());
    else if (_MeshVertexProgram)
        fallBackOnFixedLighting(instance);
}

void CMeshGeom::renderBlockPass(CBlockRenderContext &context, CTransformShape *trans, float, uint32 pass)
{
    CMesh::CRdrPass &rdrPass = _MatrixBlocks[0].RdrPass[pass];
    CMaterial &material = asMeshInstance(trans).Materials[rdrPass.MaterialIndex];
    if (material.getBlend())
        return;
    if (isBlockUsingProgram())
        context.RenderTrav->changeVPLightSetupMaterial(material, false);
    drawAllTriangles(*context.Driver, context.ThroughVertexHeap ? rdrPass.VBHeapPBlock : rdrPass.PBlock, material);
}

void CMeshGeom::finishMesh(CBlockRenderContext &context)
{
    if (!isBlockUsingProgram())
        return;
    _MeshVertexProgram->endMeshBlock(context.Driver);
    _SupportMBRFlags &= static_cast<uint8>(~MBRCurrentUseVP);
}

bool CMeshGeom::getVertexHeapInfo(uint32 &vertexFormat, uint32 &vertexCount) const
{
    if (!supportsBlockRendering() || _MeshVertexProgram)
        return false;
    vertexFormat = _VBuffer.getVertexFormat();
    vertexCount = _VBuffer.getNumVertices();
    return true;
}

void CMeshGeom::computeMeshVBHeap(void *dest, uint32 firstIndex)
{
    kvassertAs(_MatrixBlocks.size() == 1, "_MatrixBlocks.size()==1");
    if (_VBuffer.getNumVertices() > 0)
        std::memcpy(dest, CVertexBufferRead(_VBuffer).getVertexCoordPointer(),
                    size_t{_VBuffer.getNumVertices()} * _VBuffer.getVertexSize());
    forEachMutablePass(
        [firstIndex](CMesh::CRdrPass &pass)
        {
            std::vector<uint32> indices = pass.PBlock.getIndexes();
            for (uint32 &index : indices)
                index += firstIndex;
            pass.VBHeapPBlock.setIndexes(indices);
        });
}

} // namespace KV3D
