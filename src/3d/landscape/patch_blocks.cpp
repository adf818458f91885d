// Sorting what a patch draws into its tess blocks.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/patch_dlm_context.h"

#include <utility>

namespace KV3D
{

void CPatch::createRenderData()
{
    // The flag is set at once, and a second call finds it and does nothing.
    if (std::exchange(_HasRenderData, true))
        return;
    MasterBlock.setPatch(this);
    MasterBlock.clearClipFlags();
    linkRootFarVertices();
    for (uint32 corner = 0; corner < 4; ++corner)
    {
        BaseFarVertices[corner].SourceVertex = BaseVertices[corner];
        BaseFarVertices[corner].Coord = CPatchCoord::ofCorner(corner);
        appendFarVertexToRenderList(&BaseFarVertices[corner]);
    }
    // The roots are usually coarse enough for the master block. In a patch of 2 by 2 tiles the
    // tess block limit is 0, so even they go to a tess block.
    appendFaceToRenderList(Son0);
    appendFaceToRenderList(Son1);
    Son0->createRenderData();
    Son1->createRenderData();
}

void CPatch::releaseRenderData()
{
    if (!_HasRenderData)
        return;
    resetRenderFarAndDeleteVBFV();
    removeFaceFromRenderList(Son0);
    removeFaceFromRenderList(Son1);
    for (CTessFarVertex &vertex : BaseFarVertices)
        removeFarVertexFromRenderList(&vertex);
    // Taking the roots out may have queued this block for a rebuild, and it must not stay queued
    // without faces.
    MasterBlock.unqueue();
    // Each fine face, inner far vertex and near vertex holds one reference, so a count left here
    // means one was not removed.
    kvassertAs(TessBlockRefCount == 0, "TessBlockRefCount==0");

    // Dynamic lights may still hold it.
    _DLMContext.reset();
    _DLMContextRefCount = 0;
    _HasRenderData = false;
}

// The first reference creates the blocks. The vector is not resized while references exist, since
// vertices keep pointers into it.
void CPatch::addRefTessBlocks()
{
    if (TessBlockRefCount++ > 0)
        return;
    TessBlocks = std::vector<CTessBlock>(countTiles() / KV3D_TESSBLOCK_TILESIZE);
    for (CTessBlock &block : TessBlocks)
        block.setPatch(this);
    createVegetableClipBlocks();
    _Landscape->linkPatchToNearUL(this);
}

void CPatch::decRefTessBlocks()
{
    if (--TessBlockRefCount == 0)
        clearTessBlocks();
    // One call too many brings the count to -1 and is caught here.
    kvassertAs(TessBlockRefCount >= 0, "TessBlockRefCount>=0");
}

void CPatch::clearTessBlocks()
{
    deleteVegetableClipBlocks();
    _Landscape->unlinkPatchFromNearUL(this);
    // Assigning a new vector gives the storage back, which `clear` would not do.
    TessBlocks = std::vector<CTessBlock>();
}

// Scales a fixed-point coordinate to a tile: halfway along S with OrderS 16 is tile 8. The
// coordinate must be below `One`, which would give the tile after the last.
CTessBlock &CPatch::getTessBlockAt(CPatchCoord coord)
{
    return getTessBlockOfTile(coord.S * OrderS >> CPatchCoord::FractionBits,
                              coord.T * OrderT >> CPatchCoord::FractionBits);
}

CTessBlock &CPatch::getTessBlockOfFace(const CTessFace &face)
{
    if (face.Level < TessBlockLimitLevel)
        return MasterBlock;
    // The corners of a face can lie on a border between blocks, so a point inside it decides. With
    // the base at (0, 0) and the others at (0, 1) and (1, 0), it is (0.25, 0.25).
    return getTessBlockAt(CPatchCoord::middle(CPatchCoord::middle(face.CoordLeft, face.CoordRight), face.CoordBase));
}

void CPatch::dirtTessBlockFaceVector(CTessBlock &block)
{
    if (!isRenderClipped())
        _Landscape->queueForRebuild(block);
}

void CPatch::appendFaceToRenderList(CTessFace *face)
{
    const bool inMasterBlock = face->Level < TessBlockLimitLevel;
    // The reference comes before the lookup, because the tess blocks may not exist until it is
    // taken.
    if (!inMasterBlock)
        addRefTessBlocks();
    CTessBlock &block = getTessBlockOfFace(*face);
    ++NumRenderableFaces;
    ++block.UseCount;
    block.FarFaces.append(face->Render);
    dirtTessBlockFaceVector(block);
    if (inMasterBlock)
        return;

    // The vertices are drawn anywhere between their two positions.
    for (const CTessVertex *vertex : {face->VBase, face->VLeft, face->VRight})
        block.addPoint(vertex->StartPos);
    // Adds the end positions and updates the sphere, so the start positions have to be in by now.
    extendTessBlockWithEndPos(face);
    appendFaceToTileRenderList(face);
}

void CPatch::removeFaceFromRenderList(CTessFace *face)
{
    CTessBlock &block = getTessBlockOfFace(*face);
    --NumRenderableFaces;
    kvassertAs(NumRenderableFaces >= 0, "NumRenderableFaces>=0");
    --block.UseCount;
    block.FarFaces.remove(face->Render);
    dirtTessBlockFaceVector(block);
    if (&block == &MasterBlock)
        return;
    removeFaceFromTileRenderList(face);
    // Dropped last: it may destroy the block that `block` refers to. The bounds are not shrunk
    // when a face leaves.
    decRefTessBlocks();
}

void CPatch::extendTessBlockWithEndPos(const CTessFace *face)
{
    if (face->Level < TessBlockLimitLevel)
        return;
    CTessBlock &block = getTessBlockOfFace(*face);
    for (const CTessVertex *vertex : {face->VBase, face->VLeft, face->VRight})
        block.addPoint(vertex->EndPos);
    block.updateSphere();
}

void CPatch::appendFaceToTileRenderList(CTessFace *face)
{
    const CTessFaceRender &render = *face->Render;
    if (!render.TileMaterial)
        return;
    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
        if (render.TileFaces[pass])
            render.TileMaterial->PassFaceLists[pass].append(render.TileFaces[pass]);
    dirtTessBlockFaceVector(getTessBlockOfFace(*face));
    _Landscape->appendToShadowReceiver(face);
}

void CPatch::removeFaceFromTileRenderList(CTessFace *face)
{
    const CTessFaceRender &render = *face->Render;
    if (!render.TileMaterial)
        return;
    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
        if (render.TileFaces[pass])
            render.TileMaterial->PassFaceLists[pass].remove(render.TileFaces[pass]);
    dirtTessBlockFaceVector(getTessBlockOfFace(*face));
    _Landscape->removeFromShadowReceiver(face);
}

void CPatch::appendFarVertexToRenderList(CTessFarVertex *vertex)
{
    // Blocks are two tiles wide. With order 8 there are four, so 0.25 gives a whole number and is
    // on a border, while 0.125 gives a half and is inside. Border vertices can belong to faces of
    // several blocks and go to the master block, as the patch corners do.
    const auto onBlockBorder = [](uint32 coordinate, uint32 order)
    { return coordinate * (order / 2) % CPatchCoord::One == 0; };

    if (onBlockBorder(vertex->Coord.S, OrderS) || onBlockBorder(vertex->Coord.T, OrderT))
        vertex->Block = &MasterBlock;
    else
    {
        addRefTessBlocks();
        vertex->Block = &getTessBlockAt(vertex->Coord);
    }
    vertex->Block->FarVerts.append(vertex);
}

void CPatch::removeFarVertexFromRenderList(CTessFarVertex *vertex)
{
    CTessBlock *const block = std::exchange(vertex->Block, nullptr);
    block->FarVerts.remove(vertex);
    // The list is left before the reference is given up, as the last one takes the block with it.
    if (block != &MasterBlock)
        decRefTessBlocks();
}

void CPatch::appendNearVertexToRenderList(const CTileMaterial *tileMat, CTessNearVertex *vertex)
{
    // Near vertices belong to a tile, so they go to its tess block even on a border, and each
    // holds a reference.
    addRefTessBlocks();
    vertex->Block = &getTessBlockOfTile(tileMat->TileS, tileMat->TileT);
    vertex->Block->NearVertexList.append(vertex);
}

void CPatch::removeNearVertexFromRenderList(CTessNearVertex *vertex)
{
    std::exchange(vertex->Block, nullptr)->NearVertexList.remove(vertex);
    decRefTessBlocks();
}

} // namespace KV3D
