/*
 * Draws a progressive mesh alone, on a skeleton, or in blocks of instances that share buffers. The
 * first two ways choose a LOD, apply blend shapes, restore or pose the vertices, run the geomorphs
 * and then draw the passes. All of this changes the same final vertices, so an instance must be
 * drawn before the next one is prepared. Block drawing has its own order: beginMesh, then
 * activateBlockInstance and its passes for an instance, and finishMesh at the end. _BlockRenderLod
 * and _BlockSavedRenderFlag carry state between those calls.
 */
#include "skin_render_flag.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mesh_mrm_geom.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>

namespace KV3D
{

void CMeshMRMGeom::initInstance(CMeshBaseInstance *instance)
{
    if (_MeshVertexProgram)
        _MeshVertexProgram->initInstance(instance);
}

void CMeshMRMGeom::applyBlendShapes(CMeshMorpher::TFactors factors)
{
    if (!hasBlendShapes())
        return;
    if (!_Skinned)
    {
        _MeshMorpher.setupBuffers(&_VBufferOriginal, &_VBufferFinal, usesTangentSpace());
        _MeshMorpher.update(factors);
        return;
    }

    // On a skinned mesh the shapes also change the bind pose, which applySkin and
    // restoreOriginalSkinPart then read.
    _MeshMorpher.setupSkinnedBuffers(&_VBufferOriginal, &_VBufferFinal, usesTangentSpace(), &_OriginalSkinVertices,
                                     &_OriginalSkinNormals, &_OriginalTGSpace);
    _MeshMorpher.updateSkinned(factors);
    // The bind pose itself has moved.
    for (CLod &lod : _Lods)
        lod.OriginalSkinRestored = false;
}

void CMeshMRMGeom::renderLod(IDriver *drv, CMeshBaseInstance &instance, CLod &lod, const CMatrix &modelMatrix,
                             uint32 drawFlags, float globalAlpha)
{
    CScene *scene = instance.getOwnerScene();
    IMeshVertexProgram *program = _MeshVertexProgram;
    // When the program declines to begin, the passes are drawn without it and its end is not
    // called.
    if (program && !program->begin(drv, scene, &instance, modelMatrix.inverted(), scene->getRenderTrav().CamPos))
        program = nullptr;
    renderPasses(*drv, instance, lod, drawFlags, globalAlpha, program, _VBufferFinal);
    if (program)
        program->end(drv);
}

void CMeshMRMGeom::render(IDriver *drv, CTransformShape *trans, float polygonCount, uint32 drawFlags, float globalAlpha)
{
    kvassert(drv);
    float alphaLod = 0;
    CLod *lod = selectDrawnLod(_LevelDetail.levelFromPolygonCount(polygonCount), alphaLod);
    // Nothing is drawn when selectDrawnLod finds no LOD.
    if (!drv || !lod)
        return;
    auto *mi = static_cast<CMeshBaseInstance *>(trans);
    const CSkeletonModel *skeleton = mi->getFatherSkeletonModel();
    // An instance posed by a skeleton belongs in renderSkin. A skinned mesh may still come here
    // when it is not bound, and is then drawn in its bind pose.
    kvassert(!(_Skinned && mi->isSkinned() && skeleton));

    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_RenderNormal");
    // Runs before the restore, because on a skinned mesh it moves the bind pose and clears
    // OriginalSkinRestored. The other way round, the vertices would show the shapes of an earlier
    // instance.
    applyBlendShapes(mi->getBlendShapeFactors());
    if (_Skinned && !lod->OriginalSkinRestored)
        restoreOriginalSkinPart(*lod);
    drv->setModelMatrix(mi->getWorldMatrix());
    // Comes after the restore, since geomorphs blend from vertices that must already be in their
    // final pose.
    applyGeomorph(lod->Geomorphs, alphaLod);

    const CSkinRenderFlagScope skinFlag(*drv);
    renderLod(drv, *mi, *lod, mi->getWorldMatrix(), drawFlags, globalAlpha);
}

void CMeshMRMGeom::renderSkin(CTransformShape *trans, float level)
{
    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_renderSkin");
    float alphaLod = 0;
    CLod *lod = selectDrawnLod(level, alphaLod);
    if (!lod)
        return;
    auto *mi = static_cast<CMeshBaseInstance *>(trans);
    IDriver *drv = mi->getOwnerScene()->getDriver();
    const CSkeletonModel *skeleton = mi->getFatherSkeletonModel();
    kvassert(drv);
    kvassert(_Skinned && mi->isSkinned() && skeleton);
    if (!drv || !_Skinned || !skeleton)
        return;

    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_renderSkin_go");
    applyBlendShapes(mi->getBlendShapeFactors());
    if (auto *progressive = dynamic_cast<CProgressiveMeshInstance *>(mi))
        progressive->RawSkinCache.reset();
    // Poses the source vertices first, so that the geomorphs blend between posed positions.
    applySkin(*lod, *skeleton);
    applyGeomorph(lod->Geomorphs, alphaLod);
    // The matrix passed here serves the vertex program. The driver's own model matrix is not set
    // in this method, unlike in render.
    renderLod(drv, *mi, *lod, skeleton->getWorldMatrix(), DrawOpaqueMaterials | DrawBlendedMaterials, 1);
}

void CMeshMRMGeom::profileSceneRender(CRenderTrav * /*renderTrav*/, CTransformShape *trans, float polygonCount,
                                      uint32 drawFlags)
{
    profilePasses(trans, polygonCount, drawFlags, _VBufferFinal.getVertexFormat(),
                  _VBufferFinal.getPreferredMemory() == CVertexBuffer::RAMPreferred);
}

uint32 CMeshMRMGeom::getBlockPassCountForInstance(CTransformShape * /*trans*/) const
{
    // Relies on the LOD chosen by the last activateBlockInstance, and yields no passes if that LOD
    // has been unloaded since.
    return _BlockRenderLod < _LoadedLodCount ? getRdrPassCount(_BlockRenderLod) : 0;
}

void CMeshMRMGeom::beginMesh(CBlockRenderContext &context)
{
    if (_LoadedLodCount == 0)
        return;
    if (!context.ThroughVertexHeap)
        context.Driver->activeVertexBuffer(_VBufferFinal);
    // Kept in a member until finishMesh, so blocks of the same geometry cannot be nested.
    _BlockSavedRenderFlag = context.Driver->getSkinRenderFlag();
    context.Driver->setSkinRenderFlag(true);
}

void CMeshMRMGeom::activateBlockInstance(CBlockRenderContext &context, CTransformShape *trans, float polygonCount,
                                         void *vertexDest)
{
    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_RenderNormal");
    if (_LoadedLodCount == 0)
        return;
    float alphaLod = 0;
    _BlockRenderLod = selectLod(_LevelDetail.levelFromPolygonCount(polygonCount), alphaLod);
    // With a vertex heap, the blended vertices go to the instance's place there and the shared
    // buffer is just read. Without one they are blended in place, so the passes of this instance
    // must be drawn before another is activated.
    applyGeomorphWithVBHardPtr(getGeomorphs(_BlockRenderLod), alphaLod,
                               context.ThroughVertexHeap ? static_cast<uint8 *>(vertexDest) : nullptr);
    context.Driver->setModelMatrix(trans->getWorldMatrix());
    trans->changeLightSetup(context.RenderTrav);
}

void CMeshMRMGeom::renderBlockPass(CBlockRenderContext &context, CTransformShape *trans, float /*polygonCount*/,
                                   uint32 pass)
{
    if (_LoadedLodCount == 0)
        return;
    CRdrPass &drawn = _Lods.at(_BlockRenderLod).RdrPasses.at(pass);
    // Passes with a blended material are left out of block drawing.
    if (CMaterial &material = *trans->getMaterial(drawn.MaterialIndex); !material.getBlend())
        drawAllTriangles(*context.Driver, context.ThroughVertexHeap ? drawn.VBHeapPBlock : drawn.PBlock, material);
}

void CMeshMRMGeom::finishMesh(CBlockRenderContext &context)
{
    if (_LoadedLodCount > 0)
        context.Driver->setSkinRenderFlag(_BlockSavedRenderFlag);
}

bool CMeshMRMGeom::getVertexHeapInfo(uint32 &vertexFormat, uint32 &vertexCount) const
{
    // Both outputs are filled even when the result is false.
    vertexFormat = _VBufferFinal.getVertexFormat();
    vertexCount = getNumVertices();
    return _MeshBlockRenderingSupported;
}

void CMeshMRMGeom::computeMeshVBHeap(void *dest, uint32 firstIndex)
{
    const CVertexBufferRead vertices(_VBufferFinal);
    // Copies whole vertices as bytes, so the heap must use the same format and have room for
    // getNumVertices() of them.
    std::copy_n(vertices.getValuePointer<uint8>(CVertexBuffer::Position),
                size_t{getNumVertices()} * _VBufferFinal.getVertexSize(), static_cast<uint8 *>(dest));

    for (CLod &lod : _Lods)
    {
        for (CRdrPass &pass : lod.RdrPasses)
        {
            // Heap indices count from the start of the heap: with firstIndex 1000, index 7 becomes
            // 1007. PBlock keeps its own numbers, since drawing without the heap still needs them.
            std::vector<uint32> indices = pass.PBlock.getIndexes();
            for (uint32 &index : indices)
                index += firstIndex;
            pass.VBHeapPBlock.setIndexes(indices);
        }
    }
}

} // namespace KV3D
