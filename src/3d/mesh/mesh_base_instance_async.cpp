/*
 * Lets a mesh instance show a placeholder file in place of its own file textures until a texture
 * manager has loaded the real ones. Turning the mode on moves the real names into
 * _AsyncTextureSlots; starting a load requests them and copies the slots, now with ids, to
 * _LoadingTextureSlots. Polling areAsyncTexturesReady then puts the names back into the materials
 * once _AsyncTextureToLoadRefCount is zero. Turning the mode off releases the requests first and
 * restores the names afterwards.
 */
#include "wyx/3d/mesh/mesh_base_instance.h"

#include "wyx/3d/async/async_texture_manager.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/texture/texture_file.h"

#include <utility>

namespace KV3D
{

namespace
{

constexpr const char *PlaceholderFile = "blank.tga";

// Null for an empty stage as well as for a texture of another kind, since dynamic_cast of a null
// pointer gives null.
CTextureFile *findFileTexture(const CMaterial &material, uint32 stage)
{
    return dynamic_cast<CTextureFile *>(material.getTexture(stage));
}

/// Calls `visit` with the material and the stage of each texture that is loaded in the background.
template <class TVisitor>
void forEachFileStage(const std::vector<CAsyncTextureSlot> &slots, TVisitor visit)
{
    for (uint32 material = 0; material < slots.size(); ++material)
    {
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        {
            if (slots[material].IsFileTexture[stage])
                visit(material, stage);
        }
    }
}

} // namespace

void CMeshBaseInstance::enableAsyncTextureMode(bool enable)
{
    if (enable == _AsyncTexturesOn)
        return;
    _AsyncTexturesOn = enable;
    if (enable)
    {
        showPlaceholderTextures();
        // Ready at once, because no load has been started yet: the placeholders stay until
        // startAsyncTextureLoad is called.
        _AsyncTexturesReady = true;
        _AsyncTexturesDirty = true;
    }
    else
    {
        // The release has to come before the assertion, which expects that no load is counted once
        // the requests are given back.
        releaseLoadingTextures();
        kvassertAs(_AsyncTextureToLoadRefCount == 0, "_AsyncTextureToLoadRefCount==0");
        showOwnTextures();
    }
}

void CMeshBaseInstance::showPlaceholderTextures()
{
    // Starts from empty slots, one per material, so that flags and names from an earlier use of
    // the mode do not linger.
    _AsyncTextureSlots.assign(Materials.size(), {});
    for (size_t material = 0; material < Materials.size(); ++material)
    {
        CAsyncTextureSlot &slot = _AsyncTextureSlots[material];
        for (uint32 stage = 0; stage < countOwnTextureStages(Materials[material]); ++stage)
        {
            const CTextureFile *texture = findFileTexture(Materials[material], stage);
            if (!texture)
                continue;
            slot.IsFileTexture[stage] = true;
            slot.FileNames[stage] = texture->getFileName();

            // The shape and its other instances share the texture, so it is a copy that changes its name.
            const CCountedPtr<CTextureFile> placeholder = new CTextureFile(*texture);
            placeholder->setFileName(PlaceholderFile);
            Materials[material].setTexture(stage, placeholder);
        }
    }
}

void CMeshBaseInstance::showOwnTextures()
{
    forEachFileStage(_AsyncTextureSlots,
                     [this](uint32 material, uint32 stage)
                     {
                         std::string fileName = std::exchange(_AsyncTextureSlots[material].FileNames[stage], {});
                         if (CTextureFile *texture = findFileTexture(Materials[material], stage))
                             texture->setFileName(std::move(fileName));
                     });
}

void CMeshBaseInstance::startAsyncTextureLoad(const CVector &position)
{
    CAsyncTextureManager *manager = _AsyncTexturesOn ? getOwnerScene()->getAsyncTextureManager() : nullptr;
    if (!manager)
        return;

    forEachFileStage(_AsyncTextureSlots,
                     [&](uint32 material, uint32 stage)
                     {
                         CAsyncTextureSlot &slot = _AsyncTextureSlots[material];
                         // Overwrites the id of the former request, which is still held in
                         // _LoadingTextureSlots and released from there.
                         slot.TextureIds[stage] = manager->requestTexture(slot.FileNames[stage], this, position);
                     });

    // The former request goes last, so that the textures that both want stay loaded.
    releaseLoadingTextures();
    // A copy, so that the release and getAsyncTextureSlotId keep to the ids of this load while the
    // next one writes new ids.
    _LoadingTextureSlots = _AsyncTextureSlots;
    _AsyncTexturesReady = false;
}

void CMeshBaseInstance::releaseLoadingTextures()
{
    // Without a scene or a manager there is nobody to release to, but the slots are cleared all
    // the same, so a second call does nothing.
    if (CAsyncTextureManager *manager = getOwnerScene() ? getOwnerScene()->getAsyncTextureManager() : nullptr)
        forEachFileStage(_LoadingTextureSlots, [&](uint32 material, uint32 stage)
                         { manager->releaseTexture(_LoadingTextureSlots[material].TextureIds[stage], this); });
    _LoadingTextureSlots.clear();
}

bool CMeshBaseInstance::areAsyncTexturesReady()
{
    // The renaming below runs once per load; later calls end here.
    if (_AsyncTexturesReady)
        return true;
    if (_AsyncTextureToLoadRefCount != 0)
        return false;

    forEachFileStage(_LoadingTextureSlots,
                     [this](uint32 material, uint32 stage)
                     {
                         CTextureFile *texture = findFileTexture(Materials[material], stage);
                         if (!texture)
                             return;
                         // Its next set-up finds the manager's upload under the same name.
                         texture->setFileName(_LoadingTextureSlots[material].FileNames[stage]);
                         // Without this the texture would keep the set-up made under its former
                         // name.
                         texture->releaseDriverSetup();
                     });
    _AsyncTexturesReady = true;
    return true;
}

// Goes by the load started last, so it gives -1 before the first load and after a release, too.
sint32 CMeshBaseInstance::getAsyncTextureSlotId(uint32 material, uint32 stage) const
{
    if (material >= _LoadingTextureSlots.size() || stage >= IDRV_MAT_MAXTEXTURES)
        return -1;
    const CAsyncTextureSlot &slot = _LoadingTextureSlots[material];
    return slot.IsFileTexture[stage] ? static_cast<sint32>(slot.TextureIds[stage]) : -1;
}

} // namespace KV3D
