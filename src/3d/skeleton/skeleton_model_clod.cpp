/*
 * Shows a skeleton as a character LOD, a single shape drawn in shared batches in place of its
 * skins. Setting a shape or a distance prepares _CLodInstance, and the display flag decides
 * whether that instance is used. Rendering first brings the instance and its vertex alphas up to
 * date, then picks one light and adds the character to the manager's current batch. The LOD
 * texture is composed separately, from the coarse textures or plain colours of the bound skins.
 */
#include "wyx/3d/async/async_texture_manager.h"
#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <algorithm>

namespace KV3D
{
namespace
{

struct CMainLight
{
    CRGBA Diffuse;
    CVector Direction;

    // Only a measure for comparing two lights: (200, 100, 50) gives 350, and alpha does not count.
    int getStrength() const { return Diffuse.R + Diffuse.G + Diffuse.B; }
};

CRGBA dimmed(CRGBA color, uint8 factor)
{
    color.modulateFromScalar(color, factor);
    return color;
}

/// A character LOD has one light: the sun, or the first point light where that is stronger.
CMainLight chooseMainLight(const CScene &scene, const CLightContribution &lights, const CVector &position)
{
    const CMainLight sun{dimmed(scene.getSunDiffuse(), lights.SunContribution), scene.getSunDirection()};
    const CPointLight *pointLight = lights.PointLights[0];
    if (!pointLight)
        return sun;
    const CMainLight lamp{dimmed(pointLight->getDiffuse(), lights.Factors[0]),
                          (position - pointLight->getPosition()).normalized()};
    // On a tie the sun wins. Both colours are already dimmed by their contribution, so a strong
    // lamp that hardly reaches the character can lose.
    return lamp.getStrength() > sun.getStrength() ? lamp : sun;
}

} // namespace

void CSkeletonModel::setLodCharacterShape(sint32 shapeId)
{
    CLodCharacterManager *manager = _OwnerScene->getLodCharacterManager();
    if (!manager)
        return;
    // A negative id wraps to a huge unsigned one, -1 to 4294967295.
    _CLodInstance.ShapeId = static_cast<uint32>(shapeId);
    manager->initInstance(_CLodInstance);
    // The alphas belong to the vertices of the former shape, so they are computed again at the
    // next render.
    _CLodAlphaDirty = true;
    // A change of shape or distance can take away the character LOD, and the display flag must not
    // stay on without one.
    if (!hasLodCharacter())
        setDisplayLodCharacterFlag(false);
}

void CSkeletonModel::setLodCharacterDistance(float distance)
{
    _CLodDistance = std::max(0.0f, distance);
    // Zero stands in for the inverse of a zero distance, which avoids the division and makes the
    // priority 0 as well.
    _CLodInvDistance = _CLodDistance > 0 ? 1 / _CLodDistance : 0;
    if (!hasLodCharacter())
        setDisplayLodCharacterFlag(false);
}

float CSkeletonModel::computeDisplayLodCharacterPriority() const
{
    const CSkeletonModel &top = getTopSkeleton();
    if (!hasLodCharacter() || !top.isClipVisible())
        return 0;
    // The distance to the camera as a share of the LOD distance: 30 away with a LOD distance of 20
    // gives 1.5, and values above 1 lie beyond it. It is measured from the top skeleton, so a
    // stuck skeleton gets the position of its carrier.
    return (top.getWorldPos() - _OwnerScene->getClipTrav().CamPos).norm() * _CLodInvDistance;
}

void CSkeletonModel::setDisplayLodCharacterFlag(bool display)
{
    display = display && hasLodCharacter();
    // Compares with the old value, so it must come before the assignment below. The |= keeps a
    // request that is already pending.
    _BoneEvalDirty |= display != _DisplayCLod;
    _DisplayCLod = display;
}

/// The character LOD shows only where the skeleton wears or carries something.
void CSkeletonModel::computeCLodVertexAlphas(const CLodCharacterManager &manager)
{
    const CLodCharacterShape *shape = manager.getShape(_CLodInstance.ShapeId);
    if (!shape)
        return;
    const auto showBone = [&](uint32 boneId)
    {
        if (boneId < Bones.size())
            shape->addBoneAlpha(shape->getBoneIdByName(Bones[boneId].getBoneName()), _CLodInstance.VertexAlphas);
    };

    // Starts the alphas afresh before bones are added, so that bones shown for an earlier outfit
    // do not remain.
    shape->startBoneAlpha(_CLodInstance.VertexAlphas);
    for (const CTransform *skin : _BoundSkins)
        if (const std::vector<sint32> *boneIds = skin->getSkinBoneUsage())
            std::ranges::for_each(*boneIds, showBone);
    for (const CTransform *object : _StuckObjects)
        showBone(object->_FatherBoneId);
}

void CSkeletonModel::renderCLod()
{
    const CRenderTrav &renderTrav = _OwnerScene->getRenderTrav();
    CLodCharacterManager *mngr = _OwnerScene->getLodCharacterManager();
    // The character LOD is drawn in the opaque pass only, so it does not come twice in a frame
    // with two passes.
    if (!renderTrav.isCurrentPassOpaque() || !mngr)
        return;

    // Its bank was loaded, loaded again or replaced by another since its shape was set.
    if (!mngr->isPreparedForItsShape(_CLodInstance) && mngr->getShape(_CLodInstance.ShapeId))
    {
        mngr->initInstance(_CLodInstance);
        _CLodAlphaDirty = true;
    }
    if (_CLodAlphaDirty)
        computeCLodVertexAlphas(*mngr);
    _CLodAlphaDirty = false;

    // The light contribution comes from the top skeleton, but the direction to a point light is
    // taken from this skeleton's own position.
    const CMainLight light = chooseMainLight(*_OwnerScene, getTopSkeleton().getLightContribution(), getWorldPos());
    const auto addToBatch = [&]
    {
        return mngr->addRenderCharacterKey(_CLodInstance, getWorldMatrix(), _OwnerScene->getSunAmbient(), light.Diffuse,
                                           light.Direction);
    };

    kvassert(mngr->isRendering());
    // A refusal ends the current batch and begins a new one, to which the same character is then
    // added again.
    if (mngr->isRendering() && !addToBatch())
    {
        mngr->endRender();
        mngr->beginRender(renderTrav.getDriver(), renderTrav.CamPos);
        addToBatch();
    }
}

void CSkeletonModel::computeLodTexture()
{
    if (getLodCharacterShape() < 0)
        return;
    CLodCharacterManager *mngr = _OwnerScene->getLodCharacterManager();
    kvassert(mngr);
    const CAsyncTextureManager *textures = _OwnerScene->getAsyncTextureManager();
    if (!mngr || !textures || !mngr->startTextureCompute(_CLodInstance))
        return;

    uint32 bitmapsUsed = 0;
    for (const CTransform *skin : _BoundSkins)
    {
        const auto *mesh = dynamic_cast<const CMeshBaseInstance *>(skin);
        if (!mesh || !mesh->getAsyncTextureMode() || !mesh->getMeshBase() ||
            !mesh->getMeshBase()->getLodCharacterTexture())
            continue;

        // The temporary bitmaps are addressed by a uint8, so material 256 would wrap round to
        // bitmap 0.
        const uint32 materialCount = std::min(mesh->getNumMaterials(), 256u);
        // The bitmaps are reused from skin to skin, so the largest count covers all that were
        // touched: skins with 3, 7 and 2 materials give 7.
        bitmapsUsed = std::max(bitmapsUsed, materialCount);
        for (uint32 material = 0; material < materialCount; ++material)
        {
            CLodCharacterTmpBitmap &bitmap = mngr->getTmpBitmap(static_cast<uint8>(material));
            const sint32 textureId = mesh->getAsyncTextureSlotId(material, 0);
            // A slot without a texture, or a texture without a coarse version, falls back to the
            // diffuse colour of the material.
            if (const KVMISC::CBitmap *coarse = textureId >= 0 ? textures->getCoarseVersion(textureId) : nullptr)
                bitmap.build(*coarse);
            else
                bitmap.setSingleColor(mesh->Materials[material].getDiffuse());
        }
        // Must stay inside the loop, since the next skin overwrites the temporary bitmaps.
        mngr->addTextureCompute(_CLodInstance, *mesh->getMeshBase()->getLodCharacterTexture());
    }
    mngr->endTextureCompute(_CLodInstance, bitmapsUsed);
}

} // namespace KV3D
