/*
 * Manages what vegetation is stored in: clip blocks, the sort blocks in them, the instance groups
 * in those, the shapes, and the vertex allocators for lit and unlit passes in hard and soft mode.
 * Blocks and groups are made from the top down and must be deleted from the bottom up, since a
 * block that still has children is refused. A count of groups per clip block keeps the list of
 * active blocks current. Models made in the scene, two per blend layer, draw the sort blocks
 * listed in them.
 */
#include "wyx/3d/vegetation/vegetable_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/vegetation/vegetable_blend_layer_model.h"
#include "wyx/3d/vegetation/vertex_program_veget.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

namespace KV3D
{

// There is at least one layer whatever the caller asks, as createVegetableBlendLayersModels tests
// element 0. _ZSortModelLayersUW takes its size from _ZSortModelLayers, which must therefore be
// declared before it.
CVegetableManager::CVegetableManager(uint32 maxVertexVbHardUnlit, uint32 maxVertexVbHardLighted, uint32 nbBlendLayers,
                                     float blendLayerDistMax)
    : _ZSortLayerDistMax(blendLayerDistMax), _ZSortModelLayers(std::max(nbBlendLayers, 1u)),
      _ZSortModelLayersUW(_ZSortModelLayers.size())
{
    for (const auto type : {CVegetableVBAllocator::VBTypeLighted, CVegetableVBAllocator::VBTypeUnlit})
    {
        const bool lighted = type == CVegetableVBAllocator::VBTypeLighted;
        _VBHardAllocator[type].init(type, lighted ? maxVertexVbHardLighted : maxVertexVbHardUnlit);
        _VBSoftAllocator[type].init(type, 0);
    }

    _VegetableMaterial.initUnlit();
    _VegetableMaterial.setAlphaTest(true);
    _VegetableMaterial.setBlendFunc(CMaterial::TBlend::SrcAlpha, CMaterial::TBlend::InvSrcAlpha);
}

// The layer models are deleted through their scene, so it must still exist when the manager goes.
CVegetableManager::~CVegetableManager()
{
    forEachLayer([](CVegetableBlendLayerModel &layer) { layer.getOwnerScene()->deleteModel(&layer); });
}

// Works once: with the first layer already there it returns without making more. A model that the
// scene could not create leaves its slot null.
void CVegetableManager::createVegetableBlendLayersModels(CScene *scene)
{
    kvassert(scene);
    kvassert(!_ZSortModelLayers[0] && !_ZSortModelLayersUW[0]);
    if (!scene || _ZSortModelLayers[0])
        return;

    for (size_t index = 0; index < _ZSortModelLayers.size(); ++index)
    {
        for (TLayers *layers : {&_ZSortModelLayers, &_ZSortModelLayersUW})
        {
            auto *layer = scene->createModel<CVegetableBlendLayerModel>(VegetableBlendLayerModelId);
            if (layer)
                layer->VegetableManager = this;
            (*layers)[index] = layer;
        }
    }
}

template <class Action>
void CVegetableManager::forEachAllocator(Action action)
{
    std::ranges::for_each(_VBHardAllocator, action);
    std::ranges::for_each(_VBSoftAllocator, action);
}

// deleteIg must ask with the hard mode that the pass was filled in, or it would free vertices in
// the wrong allocator.
CVegetableVBAllocator &CVegetableManager::getVBAllocatorForRdrPassAndVBHardMode(uint32 rdrPass, bool vbHardMode)
{
    TAllocators &allocators = vbHardMode ? _VBHardAllocator : _VBSoftAllocator;
    return allocators[isLightedRdrPass(rdrPass) ? CVegetableVBAllocator::VBTypeLighted
                                                : CVegetableVBAllocator::VBTypeUnlit];
}

// The allocators are told on every call, but the vertex programs are rebuilt only when the driver
// changes. _LastDriver is set before that, because initVertexProgram asserts it.
void CVegetableManager::updateDriver(IDriver *driver)
{
    forEachAllocator([driver](CVegetableVBAllocator &allocator) { allocator.updateDriver(driver); });
    if (_LastDriver == driver)
        return;

    _LastDriver = driver;
    for (uint32 rdrPass = 0; rdrPass < KV3D_VEGETABLE_NRDRPASS; ++rdrPass)
    {
        initVertexProgram(rdrPass, true);
        initVertexProgram(rdrPass, false);
    }
}

void CVegetableManager::initVertexProgram(uint32 rdrPass, bool fog)
{
    kvassert(_LastDriver);
    _VertexProgram[rdrPass][fog] = new CVertexProgramVeget(rdrPass, fog);
}

void CVegetableManager::lockBuffers()
{
    forEachAllocator(&CVegetableVBAllocator::lockBuffer);
}

void CVegetableManager::unlockBuffers()
{
    forEachAllocator(&CVegetableVBAllocator::unlockBuffer);
}

CVegetableClipBlock *CVegetableManager::createClipBlock()
{
    return _ClipBlockMemory.allocate();
}

// A block that still has sort blocks is left alone even where the assertion lets the run go on,
// because they point to it as Owner.
void CVegetableManager::deleteClipBlock(CVegetableClipBlock *clipBlock)
{
    if (!clipBlock)
        return;
    kvassert(clipBlock->_SortBlockList.empty());
    if (clipBlock->_SortBlockList.empty())
        _ClipBlockMemory.free(clipBlock);
}

CVegetableSortBlock *CVegetableManager::createSortBlock(CVegetableClipBlock *clipBlock, const CVector &center,
                                                        float radius)
{
    kvassert(clipBlock);
    if (!clipBlock)
        return nullptr;
    CVegetableSortBlock *sortBlock = _SortBlockMemory.allocate(clipBlock, center, radius);
    clipBlock->_SortBlockList.append(sortBlock);
    return sortBlock;
}

void CVegetableManager::deleteSortBlock(CVegetableSortBlock *sortBlock)
{
    if (!sortBlock)
        return;
    kvassert(sortBlock->_InstanceGroupList.empty());
    if (!sortBlock->_InstanceGroupList.empty())
        return;

    // A layer that the scene did not draw still lists its blocks.
    forEachLayer([sortBlock](CVegetableBlendLayerModel &layer) { std::erase(layer.SortBlocks, sortBlock); });
    sortBlock->Owner->_SortBlockList.remove(sortBlock);
    _SortBlockMemory.free(sortBlock);
}

CVegetableInstanceGroup *CVegetableManager::createIg(CVegetableSortBlock *sortBlock)
{
    kvassert(sortBlock);
    if (!sortBlock)
        return nullptr;

    CVegetableInstanceGroup *ig = _InstanceGroupMemory.allocate();
    ig->_SortOwner = sortBlock;
    ig->ClipOwner = sortBlock->Owner;
    ig->RdrPass[RdrPassUnlit2SidedZSort].HardMode = sortBlock->ZSortHardMode;
    sortBlock->_InstanceGroupList.append(ig);
    // The first group makes the clip block active, and deleteIg takes it off with the last. With
    // two groups the count goes 0, 1, 2, 1, 0, and the list changes only at the first and last
    // step.
    if (ig->ClipOwner->NumIgs++ == 0)
        _ActiveClipBlocks.append(ig->ClipOwner);
    return ig;
}

// The vertex list lives in the group, so the vertices go back to their allocators before the
// group's memory is freed.
void CVegetableManager::deleteIg(CVegetableInstanceGroup *ig)
{
    if (!ig)
        return;

    withdrawFromLighting(*ig);
    for (uint32 rdrPass = 0; rdrPass < KV3D_VEGETABLE_NRDRPASS; ++rdrPass)
    {
        const CVegetableRdrPass &pass = ig->RdrPass[rdrPass];
        kvassertAs(pass.Vertices.size() == pass.NVertices, "(uint)numVertices == vegetRdrPass.NVertices");
        CVegetableVBAllocator &allocator = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, pass.HardMode);
        for (uint32 index = 0; index < pass.NVertices; ++index)
            allocator.deleteVertex(pass.Vertices[index]);
    }

    // The group had triangles with sorted orders, so the block is marked to show that its content
    // has changed.
    if (!ig->TriangleQuadrantOrders.empty())
        ig->_SortOwner->Dirty = true;
    ig->_SortOwner->_InstanceGroupList.remove(ig);
    if (--ig->ClipOwner->NumIgs == 0)
        _ActiveClipBlocks.remove(ig->ClipOwner);
    _InstanceGroupMemory.free(ig);
}

const CVegetableShape *CVegetableManager::getVegetableShape(const std::string &shapeName)
{
    // Finds or reserves the entry in one search. A known shape is returned as it is; a failed load
    // removes the entry again, so a later call retries the file instead of getting an empty shape.
    const auto [entry, isNew] = _Shapes.try_emplace(shapeName);
    try
    {
        if (!isNew || entry->second.loadShape(shapeName))
            return &entry->second;
        kvwarning("CVegetableManager::getVegetableShape could not load shape file '%s'", shapeName.c_str());
    }
    catch (const KVMISC::Exception &error)
    {
        kvwarning("CVegetableManager::getVegetableShape error while loading shape file '%s' : '%s'", shapeName.c_str(),
                  error.what());
    }
    _Shapes.erase(entry);
    return nullptr;
}

// generateGroupEx multiplies by this value as it counts instances, so a change shows only in
// groups generated afterwards.
void CVegetableManager::setGlobalDensity(float density)
{
    // Written so that NaN gives 0 too, and every density stored is one of the range.
    _GlobalDensity = density > 0 ? std::min(density, 1.f) : 0;
}

void CVegetableManager::loadTexture(const std::string &textureFileName)
{
    const CCountedPtr<ITexture> texture = new CTextureFile(textureFileName);
    texture->setFilterMode(ITexture::Linear, ITexture::LinearMipMapLinear);
    texture->setWrapS(ITexture::Clamp);
    texture->setWrapT(ITexture::Clamp);
    _VegetableMaterial.setTexture(1, texture);
}

void CVegetableManager::setWind(const CVector &windDir, float windFreq, float windPower, float windBendMin)
{
    _Wind.set(windDir, windFreq, windPower, windBendMin);
}

} // namespace KV3D
