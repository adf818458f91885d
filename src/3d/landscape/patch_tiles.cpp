// The tile materials of a patch, and the dynamic light map that they share.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/patch_dlm_context.h"

#include <utility>

namespace KV3D
{
namespace
{

/// The additive pass belongs to the top layer.
uint32 layerOfPass(const CTileElement &element, uint32 pass)
{
    // The first three passes match the layers by number. The additive pass takes the last layer
    // before the first empty one above the base: tiles {5, 9, NoTile} give layer 1.
    kvassertAs(pass < NumTileFacePasses, "pass==KV3D_TILE_PASS_RGB0 || pass==KV3D_TILE_PASS_RGB1 || "
                                         "pass==KV3D_TILE_PASS_RGB2 || pass==KV3D_TILE_PASS_ADD");
    if (pass < KV3D_TILE_PASS_ADD)
        return pass;
    return element.Tile[1] == CTileElement::NoTile ? 0 : element.Tile[2] == CTileElement::NoTile ? 1 : 2;
}

CTileMaterial *&slotOf(CTessBlock &block, const CTileMaterial &material)
{
    // The four slots follow the parity of the tile position: TileS 5 and TileT 2 give slot 1.
    return block.TileMaterials[material.TileT % 2 * 2 + material.TileS % 2];
}

} // namespace

CPatchRdrPass *CPatch::getTileRenderPass(uint32 tileId, uint32 pass) const
{
    const uint16 number = Tiles[tileId].Tile[layerOfPass(Tiles[tileId], pass)];
    // An empty layer has no render pass, except that the base pass is looked up even for a tile
    // without a number.
    if (number == CTileElement::NoTile && pass != KV3D_TILE_PASS_RGB0)
        return nullptr;
    return _Landscape->getTileRenderPass(number, pass == KV3D_TILE_PASS_ADD);
}

CTileUvInfo CPatch::getTileUvInfo(uint32 tileId, uint32 pass, bool alpha) const
{
    const CTileElement &element = Tiles[tileId];
    const uint32 layer = layerOfPass(element, pass);
    CTileUvInfo info;
    if (element.Tile[layer] == CTileElement::NoTile)
        return info;

    const CTile::TBitmap kind = alpha ? CTile::alpha : pass == KV3D_TILE_PASS_ADD ? CTile::additive : CTile::diffuse;
    uint8 rotAlpha = 0;
    _Landscape->getTileUvScaleBiasRot(element.Tile[layer], kind, info.UvScaleBias, rotAlpha);
    // The orientation of the tile and the rotation of its bitmap add up modulo 4, so 3 and 2 give
    // 1.
    info.Orient = (element.getTileOrient(layer) + rotAlpha) & 3;
    element.getTile256Info(info.Is256, info.UvOff);
    return info;
}

CTileMaterial *CPatch::createTileMaterial(uint32 tileId)
{
    CTileMaterial *const material = _Landscape->newTileMaterial();
    // Tiles are numbered row by row: with OrderS 4, tile 6 is at S 2 and T 1.
    material->TileS = static_cast<uint8>(tileId % OrderS);
    material->TileT = static_cast<uint8>(tileId / OrderS);
    appendTileMaterialToRenderList(material);

    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
        material->Pass[pass] = {getTileRenderPass(tileId, pass), material};
    material->Pass[KV3D_TILE_PASS_LIGHTMAP] = {getTileLightMap(material->TileS, material->TileT), material};
    return material;
}

void CPatch::deleteTileMaterial(CTileMaterial *material)
{
    // Undoes createTileMaterial in reverse. The light map is released while the material still
    // holds its reference to the dynamic light context, and the material itself goes last because
    // the steps before read its position.
    releaseTileLightMap(material->TileS, material->TileT);
    removeTileMaterialFromRenderList(material);
    _Landscape->deleteTileMaterial(material);
}

void CPatch::appendTileMaterialToRenderList(CTileMaterial *material)
{
    // Both references are taken before the block is looked up, and
    // removeTileMaterialFromRenderList gives them back.
    addRefTessBlocks();
    addRefDLMContext();
    CTessBlock &block = getTessBlockOfTile(material->TileS, material->TileT);
    slotOf(block, *material) = material;
    ++block.UseCount;
    ++MasterBlock.TileMaterialCount;
    // The first material in a block creates its vegetable block and the last one to leave releases
    // it. UseCount is counted apart, as it decides whether the block can be in view at all.
    if (++block.TileMaterialCount == 1)
        createVegetableBlock(material->TileS, material->TileT);
    _Landscape->announceTile(*this, *material);
}

void CPatch::removeTileMaterialFromRenderList(CTileMaterial *material)
{
    CTessBlock &block = getTessBlockOfTile(material->TileS, material->TileT);
    slotOf(block, *material) = nullptr;
    --block.UseCount;
    --MasterBlock.TileMaterialCount;
    if (--block.TileMaterialCount == 0)
        block.releaseVegetableBlock();
    // Released only now, because `block` refers to one of the tessellation blocks and must not be
    // used after this.
    decRefTessBlocks();
    decRefDLMContext(1);
    _Landscape->withdrawTile(*material);
}

void CPatch::deleteTileUvs()
{
    if (!_HasRenderData)
        return;
    Son0->deleteTileUvs();
    Son1->deleteTileUvs();
}

void CPatch::recreateTileUvs()
{
    if (!_HasRenderData)
        return;
    Son0->rebuildTileData();
    Son1->rebuildTileData();
    // The far passes take the dynamic light through the colours of the tiles.
    if (_DLMContext)
        _DLMContext->computeFarTileColors();
}

// The context is shared by reference count: each listed tile material holds one reference and so
// does each light added in a frame. Only the first creates the context, after which the far
// vertices need new light map coordinates.
void CPatch::addRefDLMContext()
{
    kvassert(Zone);
    if (_DLMContextRefCount++ > 0)
        return;
    _DLMContext = _Landscape->createDLMContext(*this);
    fillVBFarsDLMUvOnly();
}

// Drops `count` references at once; zero is allowed as long as some are held. The last one
// destroys the context and refreshes the far vertices again.
void CPatch::decRefDLMContext(uint32 count)
{
    kvassertAs(_DLMContextRefCount > 0, "_DLMContextRefCount>0");
    _DLMContextRefCount -= static_cast<sint32>(count);
    kvassertAs(_DLMContextRefCount >= 0, "_DLMContextRefCount>=0");
    if (_DLMContextRefCount != 0)
        return;
    _DLMContext.reset();
    fillVBFarsDLMUvOnly();
}

void CPatch::beginDLMLighting()
{
    kvassert(_DLMContext);
    // The lights of the last frame keep their references until endDLMLighting, so a patch that
    // stays lit keeps its context. Without tile materials, 2 lights followed by 3 take the count
    // from 2 to 5 and then back to 3.
    _DLMContext->PrevFrameLightCount = std::exchange(_DLMContext->FrameLightCount, 0);
    if (!isRenderClipped())
        _DLMContext->clearLighting();
}

void CPatch::addDLMPointLight(const CPatchDLMPointLight &light)
{
    // The reference is taken even when the patch is clipped, and only the lighting is skipped, so
    // that the later release matches the count.
    addRefDLMContext();
    ++_DLMContext->FrameLightCount;
    if (!isRenderClipped())
        _DLMContext->addPointLightInfluence(light);
}

void CPatch::endDLMLighting()
{
    kvassert(_DLMContext);
    // Call this after the lights of the frame have been added. If there were none and no tile
    // material holds a reference, the context ends here.
    decRefDLMContext(_DLMContext->PrevFrameLightCount);
}

} // namespace KV3D
