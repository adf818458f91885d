// The tile material, tile faces and near vertices of the faces at and below the tile level.
//
// Faces that meet inside one tile share their near vertices. Whichever comes first makes them, and whichever goes last
// frees the tile's corners; the middle of a split edge goes with the first of its two faces to merge.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/tessellation/tess_face.h"

#include <utility>

namespace KV3D
{
namespace
{

/// `corner` is 0 or 1 each way.
CUV tileCornerUv(const CTileUvInfo &info, const CUV &corner)
{
    // Quarter turns picked by Orient: corner (1,0) becomes (1,1), (0,1) and (0,0) for 1, 2 and 3.
    const CUV turns[] = {corner, {1 - corner.v, corner.u}, {1 - corner.u, 1 - corner.v}, {corner.v, 1 - corner.u}};
    CUV uv = turns[info.Orient];
    // A 256 picture covers four tiles, and UvOff tells which quarter this one shows: 0 to 3 stand
    // for (0,0), (0,1), (1,1) and (1,0). With UvOff 2, (1,0) becomes (1,0.5).
    if (info.Is256)
        uv = (uv + CUV(info.UvOff >= 2, info.UvOff == 1 || info.UvOff == 2)) * 0.5f;

    // Half a texel is left all round, so that filtering does not reach the other side of the picture.
    const float half = info.Is256 ? CLandscapeGlobals::HalfTexel256 : CLandscapeGlobals::HalfTexel128;
    const float border = info.Is256 ? CLandscapeGlobals::TexelScale256 : CLandscapeGlobals::TexelScale128;
    return CUV(info.UvScaleBias.x + half, info.UvScaleBias.y + half) + uv * info.UvScaleBias.z * border;
}

CUV lightMapCornerUv(const CVector &uvScaleBias, const CUV &corner)
{
    return corner * uvScaleBias.z + CUV(uvScaleBias.x, uvScaleBias.y);
}

} // namespace

void CTessFace::createSonsTileData()
{
    // Sons at the tile level start a tile of their own, deeper ones stay in the tile of this face,
    // and higher ones have no tile data.
    if (SonLeft->Level == Patch->TileLimitLevel)
    {
        SonLeft->computeTileMaterial();
        SonRight->computeTileMaterial();
    }
    else if (SonLeft->Level > Patch->TileLimitLevel)
        passTileMaterialDown();
}

void CTessFace::deleteSonsTileData(bool middleIsGone)
{
    if (SonLeft->Level == Patch->TileLimitLevel)
    {
        kvassert(!sameTile(SonLeft, SonRight));
        SonLeft->releaseTileMaterial();
        SonRight->releaseTileMaterial();
    }
    else if (SonLeft->Level > Patch->TileLimitLevel)
    {
        // The sons' other corners belong to this face and stay. The right son holds the same
        // middle as the left one, so freeing it through the left son is enough.
        if (!middleIsGone)
            SonLeft->deleteTileUv(IdUvBase);
        SonLeft->deleteTileFaces();
        SonRight->deleteTileFaces();
    }
}

// Two faces at the tile level that meet at FBase make up one tile. The neighbour counts only if it
// is in the same patch, at the same level and already has its material.
bool CTessFace::otherHalfHasMaterial() const
{
    return FBase && FBase->Patch == Patch && FBase->Level == Patch->TileLimitLevel && FBase->Render->TileMaterial;
}

void CTessFace::computeTileMaterial()
{
    kvassertAs(!FBase || FBase->Patch != Patch || FBase->Level <= Patch->TileLimitLevel,
               "!FBase || FBase->Patch!=Patch || FBase->Level<=Patch->TileLimitLevel");
    const bool shared = otherHalfHasMaterial();
    kvassertAs(!shared || FBase->TileId == TileId, "FBase->TileId== TileId");

    buildTileFaces(shared ? FBase->Render->TileMaterial : Patch->createTileMaterial(TileId));
    createTileCorner(IdUvBase, CoordBase);
    if (shared)
    {
        // The halves face each other across the shared edge, so the left corner of one is the
        // right corner of the other. Only the base corner is this half's own.
        copyTileUv(IdUvLeft, FBase, IdUvRight);
        copyTileUv(IdUvRight, FBase, IdUvLeft);
    }
    else
    {
        createTileCorner(IdUvLeft, CoordLeft);
        createTileCorner(IdUvRight, CoordRight);
    }
}

void CTessFace::createTileCorner(TTileUvId edge, CPatchCoord coord)
{
    allocTileUv(edge);
    const CPatchCoord center = CPatchCoord::middle(CoordLeft, CoordRight);
    // The middle of the long edge is the centre of the tile, so comparing with it tells the side:
    // centre (2,2) and coordinate (4,0) give corner (1,0).
    const CUV corner(center.S < coord.S, center.T < coord.T);
    const CTessFaceRender &render = *Render;

    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
    {
        if (!render.TileFaces[pass])
            continue;
        CTessNearVertex &vertex = *render.TileFaces[pass]->V[edge];
        vertex.Uv0 = tileCornerUv(Patch->getTileUvInfo(TileId, pass, false), corner);
        if (pass == KV3D_TILE_PASS_RGB0)
        {
            vertex.Uv1 = lightMapCornerUv(
                Patch->getTileLightMapUvInfo(render.TileMaterial->TileS, render.TileMaterial->TileT), corner);
            // Uv2 is mapped from the place in the whole patch, not from the corner of the tile.
            vertex.Uv2 = Patch->getDLMContext()->mapUV(coord.toUV());
        }
        else
            vertex.Uv1 = tileCornerUv(Patch->getTileUvInfo(TileId, pass, true), corner);
    }
    checkCreateFillTileVB(edge);
}

void CTessFace::releaseTileMaterial()
{
    // Read before deleteTileFaces(), which clears the pointer. The first half to go finds the
    // other with material and frees just its base corner; the second frees the shared corners and
    // the material as well.
    CTileMaterial *const material = Render->TileMaterial;
    const bool shared = otherHalfHasMaterial();
    deleteTileUv(IdUvBase);
    if (!shared)
    {
        deleteTileUv(IdUvLeft);
        deleteTileUv(IdUvRight);
    }
    deleteTileFaces();
    if (!shared)
        Patch->deleteTileMaterial(material);
}

void CTessFace::passTileMaterialDown()
{
    // The tile faces must exist before corners are copied, since copyTileUv() skips passes without
    // one.
    SonLeft->buildTileFaces(Render->TileMaterial);
    SonRight->buildTileFaces(Render->TileMaterial);
    SonLeft->copyTileUv(IdUvLeft, this, IdUvBase);
    SonLeft->copyTileUv(IdUvRight, this, IdUvLeft);
    SonRight->copyTileUv(IdUvLeft, this, IdUvRight);
    SonRight->copyTileUv(IdUvRight, this, IdUvBase);

    // A neighbour in the same tile that split earlier has the middle already, and its vertices are
    // taken over. Otherwise they are allocated, given their coordinates and then written to the
    // buffer, in that order.
    if (FBase && sameTile(this, FBase) && !FBase->isLeaf() && FBase->SonLeft->Render->TileMaterial)
        SonLeft->copyTileUv(IdUvBase, FBase->SonLeft, IdUvBase);
    else
    {
        SonLeft->allocTileUv(IdUvBase);
        SonLeft->heritTileUv(this);
        SonLeft->checkCreateFillTileVB(IdUvBase);
    }
    SonRight->copyTileUv(IdUvBase, SonLeft, IdUvBase);
}

// Passes without a render pass get no tile face. Faces sharing a material thus have tile faces for
// the same passes, which lets copyTileUv() read the source without a test.
void CTessFace::buildTileFaces(CTileMaterial *material)
{
    CTessFaceRender &render = *Render;
    render.TileMaterial = material;
    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
        if (material->Pass[pass].PatchRdrPass)
            render.TileFaces[pass] = Patch->getLandscape()->newTileFace();
}

// Frees the tile faces but not the near vertices they point to. Those that nobody else uses must
// go through deleteTileUv() first, while the pointers can still be reached.
void CTessFace::deleteTileFaces()
{
    for (CTileFace *&tileFace : Render->TileFaces)
        if (tileFace)
            Patch->getLandscape()->deleteTileFace(std::exchange(tileFace, nullptr));
    Render->TileMaterial = nullptr;
}

void CTessFace::allocTileUv(TTileUvId edge)
{
    for (CTileFace *tileFace : Render->TileFaces)
    {
        if (!tileFace)
            continue;
        // One vertex per pass, as the texture coordinates differ between passes. The material must
        // be set by now, because the vertex is listed under it.
        CTessNearVertex *const vertex = tileFace->V[edge] = Patch->getLandscape()->newTessNearVertex();
        vertex->SourceVertex = getVertex(edge);
        Patch->appendNearVertexToRenderList(Render->TileMaterial, vertex);
    }
}

void CTessFace::deleteTileUv(TTileUvId edge)
{
    for (CTileFace *tileFace : Render->TileFaces)
    {
        if (!tileFace)
            continue;
        // Clears the pointer in this face alone. Other faces may hold the same vertex, so the
        // callers make sure that a shared one is deleted once.
        CTessNearVertex *const vertex = std::exchange(tileFace->V[edge], nullptr);
        Patch->checkDeleteVertexVBNear(vertex);
        Patch->removeNearVertexFromRenderList(vertex);
        Patch->getLandscape()->deleteTessNearVertex(vertex);
    }
}

void CTessFace::copyTileUv(TTileUvId dstEdge, const CTessFace *srcFace, TTileUvId srcEdge)
{
    CTileFace *const *const tileFaces = Render->TileFaces;
    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
        if (tileFaces[pass])
            tileFaces[pass]->V[dstEdge] = srcFace->Render->TileFaces[pass]->V[srcEdge];
}

void CTessFace::heritTileUv(const CTessFace *baseFace)
{
    CTileFace *const *const tileFaces = Render->TileFaces;
    for (uint32 pass = 0; pass < NumTileFacePasses; ++pass)
    {
        if (!tileFaces[pass])
            continue;
        const CTessNearVertex &left = *baseFace->Render->TileFaces[pass]->V[IdUvLeft];
        const CTessNearVertex &right = *baseFace->Render->TileFaces[pass]->V[IdUvRight];
        // The new vertex halves the edge from left to right, and coordinates run evenly along it:
        // 0.25 and 0.75 give 0.5.
        for (const auto uv : {&CTessNearVertex::Uv0, &CTessNearVertex::Uv1, &CTessNearVertex::Uv2})
            tileFaces[pass]->V[IdUvBase]->*uv = (left.*uv + right.*uv) * 0.5f;
    }
}

void CTessFace::checkCreateFillTileVB(TTileUvId edge)
{
    for (const CTileFace *tileFace : Render->TileFaces)
        if (tileFace)
            Patch->checkCreateVertexVBNear(tileFace->V[edge]);
    checkFillTileVB(edge);
}

void CTessFace::checkFillTileVB(TTileUvId edge)
{
    for (const CTileFace *tileFace : Render->TileFaces)
        if (tileFace)
            Patch->checkFillVertexVBNear(tileFace->V[edge]);
}

// Works from the bottom up, because deeper faces point to near vertices that belong to the faces
// above. The faces stay split, ready for rebuildTileData().
void CTessFace::deleteTileUvs()
{
    if (isLeaf())
        return Patch->removeFaceFromTileRenderList(this);
    SonLeft->deleteTileUvs();
    SonRight->deleteTileUvs();
    // Nothing merges here, so a neighbour that has already been through shows by its sons having
    // lost their material, not by being a leaf.
    deleteSonsTileData(FBase && sameTile(this, FBase) && !FBase->isLeaf() && !FBase->SonLeft->Render->TileMaterial);
}

void CTessFace::rebuildTileData()
{
    if (isLeaf())
        return Patch->appendFaceToTileRenderList(this);
    // Top down, since the sons of a deeper face copy their corners from it; leaves are listed once
    // their data is there.
    createSonsTileData();
    SonLeft->rebuildTileData();
    SonRight->rebuildTileData();
}

} // namespace KV3D
