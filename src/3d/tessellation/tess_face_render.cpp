// What splits, merges and binds do to the faces of a patch that has render data.

#include "wyx/3d/landscape/landscape.h"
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
        return;
    }

    // A far vertex holds patch coordinates, so it is shared inside a patch only.
    CTessFarVertex *const shared = FBase && FBase->Patch == Patch && FBase->SonLeft ? FBase->SonLeft->FVBase : nullptr;
    passFarVerticesDown(shared ? shared : createMiddleFarVertex());
}

void CTessFace::hideSons()
{
    const bool freedByPartner = !isRectangle() && FBase && FBase->Patch == Patch && FBase->isLeaf();
    if (!freedByPartner)
        Patch->getLandscape()->deleteTessFarVertex(SonLeft->FVBase);
}

CTessFarVertex *CTessFace::createMiddleFarVertex()
{
    CTessFarVertex *const vertex = Patch->getLandscape()->newTessFarVertex();
    vertex->SourceVertex = SonLeft->VBase;
    vertex->Coord = SonLeft->CoordBase;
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
    CTessVertex *const vertices[] = {VBase, VLeft, VRight};
    CTessFarVertex *const farVertices[] = {FVBase, FVLeft, FVRight};

    for (const TTileUvId corner : {IdUvBase, IdUvLeft, IdUvRight})
    {
        farVertices[corner]->SourceVertex = vertices[corner];
        for (CTileFace *tileFace : TileFaces)
            if (tileFace)
                tileFace->V[corner]->SourceVertex = vertices[corner];
    }
}

} // namespace KV3D
