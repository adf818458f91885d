/*
 * Connects an instance in the scene to the progressive geometry of its shape, mostly by passing
 * calls on with itself as the argument. Queries about bones go through getBoundGeometry, which
 * first matches the geometry's bone ids to the skeleton of this instance. The instance itself
 * keeps the caches for drawing in groups and the count of bones it uses on its skeleton. Several
 * instances may share one geometry, so what is changed there shows in all of them.
 */
#include "wyx/3d/mrm/mesh_mrm_instance.h"

#include "wyx/3d/mrm/progressive_mesh.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/scene.h"

namespace KV3D
{

void CMeshMRMInstance::registerToScene()
{
    CScene::registerModel<CMeshMRMInstance>(MeshMRMInstanceId, MeshBaseInstanceId);
}

void CMeshMRMSkinnedInstance::registerToScene()
{
    CScene::registerModel<CMeshMRMSkinnedInstance>(MeshMRMSkinnedInstanceId, MeshBaseInstanceId);
}

CProgressiveMeshInstance::~CProgressiveMeshInstance()
{
    // Done here while the object is still whole: once a base destructor runs, virtual calls no
    // longer reach the overrides of this class.
    leaveSkeleton();
}

CProgressiveGeom &CProgressiveMeshInstance::getGeometry() const
{
    // The cast is unchecked, so Shape must be set and be a CProgressiveMesh. Methods that can be
    // called without a shape test for it first.
    return static_cast<CProgressiveMesh &>(*Shape).getMeshGeom();
}

CProgressiveGeom &CProgressiveMeshInstance::getBoundGeometry() const
{
    CProgressiveGeom &geometry = getGeometry();
    // Bone ids have to be resolved before bone usage, spheres or boxes are read, as these are
    // looked up by id.
    geometry.computeBonesId(getFatherSkeletonModel());
    return geometry;
}

void CProgressiveMeshInstance::initRenderFilterType()
{
    if (Shape)
        _RenderFilterType = getGeometry().hasMeshVertexProgram() ? FilterMeshMRMVP : FilterMeshMRMNoVP;
}

const CLevelDetailCurve *CProgressiveMeshInstance::getSkinLevelDetail() const
{
    return Shape ? &getGeometry().getLevelDetail() : nullptr;
}

void CProgressiveMeshInstance::setMRMDistances(float finest, float middle, float coarsest)
{
    // Every skeleton that draws an instance of the shape sees the change.
    if (Shape)
        getGeometry().changeDistances(finest, middle, coarsest);
}

bool CProgressiveMeshInstance::isSkinnable() const
{
    return Shape && getGeometry().isSkinned();
}

void CProgressiveMeshInstance::setApplySkin(bool on)
{
    CMeshBaseInstance::setApplySkin(on);
    // Ancestors are counted along with the bones that carry vertices, because a bone's place
    // depends on its parents.
    if (on && Shape)
        countSkinBones(getBoundGeometry().getSkinBonesAndAncestors());
    if (!on)
    {
        // Gives back the bones and drops both caches, which serve drawing on a skeleton and are of
        // no use after it.
        uncountSkinBones();
        RawSkinCache.reset();
        ShiftedTriangleCache.reset();
    }
}

const std::vector<sint32> *CProgressiveMeshInstance::getSkinBoneUsage() const
{
    return Shape ? &getBoundGeometry().getSkinBoneUsage() : nullptr;
}

const std::vector<KVMISC::CBoundSphere> *CProgressiveMeshInstance::getSkinBoneSphere() const
{
    return Shape ? &getBoundGeometry().getSkinBoneSphere() : nullptr;
}

bool CProgressiveMeshInstance::getSkinBoneBBox(KVMISC::CAxisBox &box, uint32 boneId)
{
    // Without a shape the result is false and the box is left as it was.
    return Shape && getBoundGeometry().getSkinBoneBBox(getFatherSkeletonModel(), box, boneId);
}

void CProgressiveMeshInstance::renderSkin(float alpha)
{
    // Despite its name, alpha is not an opacity: CMeshMRMGeom::renderSkin takes it as the level
    // from which the LOD is chosen.
    if (Shape && getVisibility() != Hide)
        getGeometry().renderSkin(this, alpha);
}

bool CProgressiveMeshInstance::supportSkinGrouping() const
{
    return Shape && getGeometry().supportsSkinGrouping();
}

sint32 CProgressiveMeshInstance::renderSkinGroupGeom(float alpha, uint32 remainingVertices, uint8 *destination)
{
    // There is no test for a shape here, so supportSkinGrouping must have returned true first. The
    // destination is treated as an array of CRawSkinVertex and must be aligned for it, with
    // remainingVertices counted in vertices, not bytes.
    return getGeometry().renderSkinGroupGeom(this, alpha, remainingVertices,
                                             reinterpret_cast<CRawSkinVertex *>(destination));
}

void CProgressiveMeshInstance::renderSkinGroupPrimitives(uint32 baseVertex,
                                                         std::vector<CSkinSpecularPass> &specularPasses,
                                                         uint32 skinIndex)
{
    getGeometry().renderSkinGroupPrimitives(this, baseVertex, specularPasses, skinIndex);
}

void CProgressiveMeshInstance::renderSkinGroupSpecularRdrPass(uint32 pass)
{
    getGeometry().renderSkinGroupSpecularRdrPass(this, pass);
}

bool CProgressiveMeshInstance::supportShadowSkinGrouping() const
{
    return Shape && getGeometry().supportsShadowSkinGrouping();
}

sint32 CProgressiveMeshInstance::renderShadowSkinGeom(uint32 remainingVertices, uint8 *destination)
{
    // Shadow vertices are bare positions, so the destination advances by one CVector per vertex,
    // unlike that of renderSkinGroupGeom.
    return getGeometry().renderShadowSkinGeom(this, remainingVertices, reinterpret_cast<CVector *>(destination));
}

void CProgressiveMeshInstance::renderShadowSkinPrimitives(CMaterial &castMaterial, IDriver *driver, uint32 baseVertex)
{
    // The instance is not passed on: its posed vertices are found through baseVertex alone, which
    // must be where renderShadowSkinGeom wrote them.
    getGeometry().renderShadowSkinPrimitives(castMaterial, driver, baseVertex);
}

bool CProgressiveMeshInstance::intersectSkin(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D)
{
    // A missing shape counts as no hit, and both distances stay unchanged.
    return Shape && getGeometry().intersectSkinRay(this, toRaySpace, dist2D, distZ, computeDist2D);
}

} // namespace KV3D
