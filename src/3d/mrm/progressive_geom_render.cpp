/*
 * Draws a progressive mesh, either directly with renderPasses or as one of a group of skins that
 * share a vertex buffer. For a group, renderSkinGroupGeom skins the vertices into the buffer and
 * leaves a cache in the instance, then renderSkinGroupPrimitives draws from that cache and queues
 * the specular passes, which renderSkinGroupSpecularRdrPass draws later. The calls must come in
 * that order, because each relies on the caches that the one before left in the instance.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_blender.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/skin_specular_pass.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/mrm/progressive_geom.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <memory>

namespace KV3D
{

// Gives null when there is nothing to draw. The test for loaded LODs has to come first, as
// selectLod would subtract one from a count of zero.
CMRMLod *CProgressiveGeom::selectDrawnLod(float level, float &alphaLod)
{
    if (_LoadedLodCount == 0)
        return nullptr;
    CLod &lod = _Lods[selectLod(level, alphaLod)];
    return lod.RdrPasses.empty() ? nullptr : &lod;
}

void CProgressiveGeom::renderPasses(IDriver &driver, CMeshBaseInstance &instance, CLod &lod, uint32 drawFlags,
                                    float globalAlpha, IMeshVertexProgram *program, CVertexBuffer &vertices)
{
    const bool fading = (drawFlags & DrawGlobalAlpha) != 0;
    const bool noZWrite = (drawFlags & DrawGlobalAlphaNoZWrite) != 0;
    CMeshBlender blender;

    driver.activeVertexBuffer(vertices);
    for (CRdrPass &pass : lod.RdrPasses)
    {
        // Throws if the instance has fewer materials than the pass needs.
        CMaterial &material = instance.Materials.at(pass.MaterialIndex);
        if (!isMaterialDrawn(material, drawFlags))
            continue;
        // Changes the instance's own material for the fade, so it must be undone after the draw or
        // the change would last into later frames.
        if (fading)
            blender.prepareGlobalAlpha(material, driver, globalAlpha, CMeshBlender::toAlphaByte(globalAlpha), noZWrite);
        if (program)
            program->setupMaterial(material, &driver, instance.getOwnerScene(), &vertices);
        drawAllTriangles(driver, pass.PBlock, material);
        if (fading)
            blender.restoreGlobalAlpha(material, driver, noZWrite);
    }
}

// Picks the LOD and skips materials just as drawing does, so that the profile counts the triangles
// that are really drawn.
void CProgressiveGeom::profilePasses(CTransformShape *trans, float polygonCount, uint32 drawFlags, uint32 vertexFormat,
                                     bool inRam)
{
    float alphaLod = 0;
    const CLod *lod = selectDrawnLod(_LevelDetail.levelFromPolygonCount(polygonCount), alphaLod);
    if (!lod)
        return;

    uint32 triangles = 0;
    for (const CRdrPass &pass : lod->RdrPasses)
        if (isMaterialDrawn(*trans->getMaterial(pass.MaterialIndex), drawFlags))
            triangles += countTriangles(pass.PBlock);
    if (triangles == 0)
        return;

    CMeshProfile &profile = trans->getOwnerScene()->getProfileResults().MeshMRM;
    profile.TrianglesByVertexFormat[vertexFormat] += triangles;
    // The condition picks the counter itself, and that one is incremented.
    ++(inRam ? profile.NumVertexBuffersInRam : profile.NumVertexBuffersElsewhere);
    ++profile.Normal.NumMeshes;
    profile.Normal.NumTriangles += triangles;
}

// Returns the number of vertices written to `dest`, 0 if there is nothing to draw, or -1 if the
// vertices do not fit. After -1 nothing has been written and the cache is untouched, so the caller
// can try again with more room.
sint32 CProgressiveGeom::renderSkinGroupGeom(CProgressiveMeshInstance *mi, float level, uint32 remainingVertices,
                                             CRawSkinVertex *dest)
{
    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_rdrSkinGrpGeom");
    const CSkeletonModel *skeleton = mi->getFatherSkeletonModel();
    const bool posed = supportsSkinGrouping() && mi->isSkinned() && skeleton;

    float alphaLod = 0;
    const CLod *lod = selectDrawnLod(level, alphaLod);
    kvassertAs(!lod || posed, "_Skinned && mi->isSkinned() && skeleton");
    if (!lod || !posed)
    {
        // Without it the calls that follow draw nothing.
        mi->RawSkinCache.reset();
        return 0;
    }
    // The two agree in all but damaged files.
    if (remainingVertices < std::max<size_t>(lod->NumWedges, lod->Geomorphs.size() + lod->getNumInfluencedVertices()))
        return -1;

    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_rdrSkinGrpGeom_go");
    // The distance from the first LOD is the index of this one.
    CRawSkinCache &cache = updateRawSkinNormal(*mi, uint32(lod - _Lods.data()));
    // Morphing changes the cached source vertices, so it must come before they are skinned.
    morphRawSkin(cache, *mi);

    KV_TIMED_SCOPE("KV3D_RawSkinning");
    // Loads just the matrices that this LOD names.
    _Palette.load(*skeleton, lod->MatrixInfluences);
    cache.applyRawSkinWithNormal(_Palette, dest, alphaLod);
    return sint32(cache.getNumVertices());
}

CRawSkinCache &CProgressiveGeom::updateRawSkinNormal(CProgressiveMeshInstance &instance, uint32 lod) const
{
    std::unique_ptr<CRawSkinCache> &cache = instance.RawSkinCache;
    // Made again when the geometry or the LOD has changed. Otherwise the cache serves from frame
    // to frame.
    if (!cache || cache->DataVersion != _MeshDataVersion || cache->CachedLod != lod)
    {
        KV_TIMED_SCOPE("KV3D_CMeshMRMGeom_updateRawSkinNormal");
        cache = std::make_unique<CRawSkinCache>(*this, getRawSkinVertices(), lod, _MeshDataVersion);
    }
    return *cache;
}

void CProgressiveGeom::updateShiftedTriangleCache(CProgressiveMeshInstance &instance, uint32 baseVertex)
{
    std::unique_ptr<CShiftedTriangleCache> &cache = instance.ShiftedTriangleCache;
    // The indices depend on both the raw skin cache and the place of the skin in the shared
    // buffer, so a change of either calls for new ones. The raw skin cache must exist.
    if (!cache || !cache->isFor(*instance.RawSkinCache, baseVertex))
        cache = std::make_unique<CShiftedTriangleCache>(*instance.RawSkinCache, baseVertex);
}

void CProgressiveGeom::renderSkinGroupPrimitives(CProgressiveMeshInstance *mi, uint32 baseVertex,
                                                 std::vector<CSkinSpecularPass> &specularPasses, uint32 skinIndex)
{
    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_rdrSkinGrpPrimitives");
    IDriver *drv = mi->getOwnerScene()->getDriver();
    kvassert(drv);
    // renderSkinGroupGeom resets the cache when it has nothing to draw, so an empty one ends the
    // work here.
    if (!drv || !mi->RawSkinCache)
        return;

    updateShiftedTriangleCache(*mi, baseVertex);
    // Taken from the cache and not selected again, so that the triangles match the vertices that
    // were skinned.
    const uint32 lod = mi->RawSkinCache->CachedLod;
    for (uint32 pass = 0; pass < getRdrPassCount(lod); ++pass)
    {
        CMaterial &material = mi->Materials.at(getRdrPassMaterial(lod, pass));
        // These passes are queued instead of drawn. Each entry carries the skin, the pass and the
        // identifier of the texture in stage 1, or 0 without one, so the caller can order them by
        // texture.
        if (material.getShader() == CMaterial::Shader4)
        {
            const ITexture *specular = material.getTexture(1);
            specularPasses.push_back(
                {uint16(skinIndex), uint16(pass), specular ? drv->getTextureIdentifier(*specular) : 0});
        }
        else
        {
            mi->ShiftedTriangleCache->renderPass(*drv, pass, material);
        }
    }
}

void CProgressiveGeom::renderSkinGroupSpecularRdrPass(CProgressiveMeshInstance *mi, uint32 pass)
{
    KV_TIMED_SCOPE("KV3D_MeshMRMGeom_rdrSkinGrpSpecularRdrPass");
    IDriver *drv = mi->getOwnerScene()->getDriver();
    // Both caches must still be those of this frame's earlier calls, since the pass number counts
    // within the cached LOD.
    const bool prepared = mi->RawSkinCache && mi->ShiftedTriangleCache;
    kvassert(drv);
    kvassertAs(prepared, "mi->_ShiftedTriangleCache");
    if (drv && prepared)
        mi->ShiftedTriangleCache->renderPass(*drv, pass,
                                             mi->Materials.at(getRdrPassMaterial(mi->RawSkinCache->CachedLod, pass)));
}

} // namespace KV3D
