// What splits, merges and binds do to the faces of a patch that has render data.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/tessellation/tess_face.h"

namespace KV3D
{

// Works from the top down, because the sons take their far vertices from the face above them.
void CTessFace::createRenderData()
{
    if (isLeaf())
        return;
    // The other half of a rectangle may have done it already.
    if (!SonLeft->Render->FVBase)
        showSons();
    SonLeft->createRenderData();
    SonRight->createRenderData();
}

void CTessFace::showSons()
{
    if (isRectangle())
    {
        // Each half also writes a corner of the other half's left son. Both must have passed their
        // vertices down before either lists its sons, or a son would be listed with a corner
        // missing.
        for (CTessFace *half : {FBase, this})
            half->passFarVerticesDown(half->createMiddleFarVertex());
        for (CTessFace *half : {FBase, this})
            half->listSonsInstead();
        return;
    }

    // A far vertex holds patch coordinates, so it is shared inside a patch only.
    CTessFarVertex *const shared =
        FBase && FBase->Patch == Patch && FBase->SonLeft ? FBase->SonLeft->Render->FVBase : nullptr;
    // The first of two neighbours in a patch to show its sons makes the middle, and the second
    // finds it in the first one's left son. Across a patch border each side makes its own.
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
    // The partner may not be split yet, or its sons may have no far vertices so far; then there is
    // nothing to refill.
    if (!isInOtherPatch(partner) || !partner->Patch || partner->isLeaf() || !partner->SonLeft->Render->FVBase)
        return;
    const CTessFaceRender &middle = *partner->SonLeft->Render;
    partner->Patch->checkFillVertexVBFar(middle.FVBase);
    if (middle.TileMaterial)
        for (CTessFace *son : {partner->SonLeft, partner->SonRight})
            son->checkFillTileVB(IdUvBase);
}

void CTessFace::hideSons()
{
    Patch->appendFaceToRenderList(this);
    Patch->removeFaceFromRenderList(SonLeft);
    Patch->removeFaceFromRenderList(SonRight);

    // A partner that is a leaf again has already freed the shared middle, so it must not be freed
    // twice. The halves of a rectangle each made their own middle and each free it.
    const bool partnerMerged = !isRectangle() && FBase && FBase->Patch == Patch && FBase->isLeaf();
    deleteSonsTileData(partnerMerged && sameTile(this, FBase));
    if (partnerMerged)
        return;
    CTessFarVertex *const middle = SonLeft->Render->FVBase;
    // Undoes createMiddleFarVertex() step by step in reverse, the vertex itself going last because
    // the other calls still take it.
    Patch->checkDeleteVertexVBFar(middle);
    Patch->removeFarVertexFromRenderList(middle);
    Patch->getLandscape()->deleteTessFarVertex(middle);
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
    CTessFaceRender &left = *SonLeft->Render;
    CTessFaceRender &right = *SonRight->Render;
    if (isRectangle())
    {
        // The left son of this half gets its right corner from the other half's call, just as this
        // call supplies that corner to the other half's left son.
        left.FVBase = right.FVLeft = FBase->SonLeft->Render->FVRight = middle;
        left.FVLeft = Render->FVLeft;
        right.FVBase = Render->FVBase;
        right.FVRight = Render->FVRight;
    }
    else
    {
        // Both sons have the middle as base and the old base as one corner, on opposite sides:
        // left for the left son, right for the right son.
        left.FVBase = right.FVBase = middle;
        left.FVLeft = right.FVRight = Render->FVBase;
        left.FVRight = Render->FVLeft;
        right.FVLeft = Render->FVRight;
    }
}

void CTessFace::updateSonsNearFarVertices()
{
    if (!Patch->hasRenderData())
        return;
    SonLeft->updateNearFarVertices();
    SonRight->updateNearFarVertices();
    // A rectangle splits as a whole, so the sons of the other half have changed corners too.
    if (!isRectangle())
        return;
    kvassert(FBase && FBase->SonLeft && FBase->SonRight);
    FBase->SonLeft->updateNearFarVertices();
    FBase->SonRight->updateNearFarVertices();
}

void CTessFace::updateNearFarVertices()
{
    const CTessFaceRender &render = *Render;
    kvassertAs(VBase && render.FVBase, "VBase && FVBase");
    kvassertAs(VLeft && render.FVLeft, "VLeft && FVLeft");
    kvassertAs(VRight && render.FVRight, "VRight && FVRight");
    CTessFarVertex *const farVertices[] = {render.FVBase, render.FVLeft, render.FVRight};

    for (const TTileUvId corner : {IdUvBase, IdUvLeft, IdUvRight})
    {
        // The corner id indexes the array above, whose order must therefore match the values of
        // IdUvBase, IdUvLeft and IdUvRight. The source is set before the refill, so that the
        // buffers get the new vertex.
        farVertices[corner]->SourceVertex = getVertex(corner);
        Patch->checkFillVertexVBFar(farVertices[corner]);
        for (CTileFace *tileFace : render.TileFaces)
            if (tileFace)
                tileFace->V[corner]->SourceVertex = getVertex(corner);
        checkFillTileVB(corner);
    }
}

} // namespace KV3D
