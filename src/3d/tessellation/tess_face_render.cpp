// What splits, merges and binds do to the faces of a patch that has render data.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/tessellation/tess_face.h"

namespace KV3D
{

void CTessFace::createRenderData()
{
    if (isLeaf())
        return;
    // The other half of a rectangle may have done it already.
    if (!SonLeft->FVBase)
        showSons();
    SonLeft->createRenderData();
    SonRight->createRenderData();
}

void CTessFace::showSons()
{
    if (isRectangle())
    {
        for (CTessFace *half : {FBase, this})
            half->passFarVerticesDown(half->createMiddleFarVertex());
        for (CTessFace *half : {FBase, this})
            half->listSonsInstead();
        return;
    }

    // A far vertex holds patch coordinates, so it is shared inside a patch only.
    CTessFarVertex *const shared = FBase && FBase->Patch == Patch && FBase->SonLeft ? FBase->SonLeft->FVBase : nullptr;
    passFarVerticesDown(shared ? shared : createMiddleFarVertex());
    createSonsTileData();
    listSonsInstead();
}

// What comes is always listed before what goes, or the tess blocks could go with it.
void CTessFace::listSonsInstead()
{
    Patch->appendFaceToRenderList(SonLeft);
    Patch->appendFaceToRenderList(SonRight);
    Patch->removeFaceFromRenderList(this);
    if (CLandscapeGlobals::UseVertexProgram)
        refillPartnerMiddle();
}

// The buffers of the other patch hold the size of the shared vertex, which this split may have raised.
void CTessFace::refillPartnerMiddle()
{
    const CTessFace *partner = splitPartner();
    if (!isInOtherPatch(partner) || !partner->Patch || partner->isLeaf() || !partner->SonLeft->FVBase)
        return;
    partner->Patch->checkFillVertexVBFar(partner->SonLeft->FVBase);
    if (partner->SonLeft->TileMaterial)
        for (CTessFace *son : {partner->SonLeft, partner->SonRight})
            son->checkFillTileVB(IdUvBase);
}

void CTessFace::hideSons()
{
    Patch->appendFaceToRenderList(this);
    Patch->removeFaceFromRenderList(SonLeft);
    Patch->removeFaceFromRenderList(SonRight);

    const bool partnerMerged = !isRectangle() && FBase && FBase->Patch == Patch && FBase->isLeaf();
    deleteSonsTileData(partnerMerged && sameTile(this, FBase));
    if (partnerMerged)
        return;
    Patch->checkDeleteVertexVBFar(SonLeft->FVBase);
    Patch->removeFarVertexFromRenderList(SonLeft->FVBase);
    Patch->getLandscape()->deleteTessFarVertex(SonLeft->FVBase);
}

CTessFarVertex *CTessFace::createMiddleFarVertex()
{
    CTessFarVertex *const vertex = Patch->getLandscape()->newTessFarVertex();
    vertex->SourceVertex = SonLeft->VBase;
    vertex->Coord = SonLeft->CoordBase;
    Patch->appendFarVertexToRenderList(vertex);
    Patch->checkCreateVertexVBFar(vertex);
    Patch->checkFillVertexVBFar(vertex);
    return vertex;
}

void CTessFace::passFarVerticesDown(CTessFarVertex *middle)
{
    if (isRectangle())
    {
        SonLeft->FVBase = SonRight->FVLeft = FBase->SonLeft->FVRight = middle;
        SonLeft->FVLeft = FVLeft;
        SonRight->FVBase = FVBase;
        SonRight->FVRight = FVRight;
    }
    else
    {
        SonLeft->FVBase = SonRight->FVBase = middle;
        SonLeft->FVLeft = SonRight->FVRight = FVBase;
        SonLeft->FVRight = FVLeft;
        SonRight->FVLeft = FVRight;
    }
}

void CTessFace::updateSonsNearFarVertices()
{
    if (!Patch->hasRenderData())
        return;
    SonLeft->updateNearFarVertices();
    SonRight->updateNearFarVertices();
    if (!isRectangle())
        return;
    kvassert(FBase && FBase->SonLeft && FBase->SonRight);
    FBase->SonLeft->updateNearFarVertices();
    FBase->SonRight->updateNearFarVertices();
}

void CTessFace::updateNearFarVertices()
{
    kvassert(VBase && FVBase);
    kvassert(VLeft && FVLeft);
    kvassert(VRight && FVRight);
    CTessFarVertex *const farVertices[] = {FVBase, FVLeft, FVRight};

    for (const TTileUvId corner : {IdUvBase, IdUvLeft, IdUvRight})
    {
        farVertices[corner]->SourceVertex = getVertex(corner);
        Patch->checkFillVertexVBFar(farVertices[corner]);
        for (CTileFace *tileFace : TileFaces)
            if (tileFace)
                tileFace->V[corner]->SourceVertex = getVertex(corner);
        checkFillTileVB(corner);
    }
}

} // namespace KV3D
