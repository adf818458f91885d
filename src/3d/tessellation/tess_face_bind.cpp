// What faces do when links to other patches appear and go.
//
// A bind links two root faces, whatever their sons. The patch being bound, which starts as two leaves, then follows
// its neighbours down. Across an edge that faces several smaller patches lies a stand-in without a patch: its sons
// are their root faces, or further stand-ins, and its VBase is the corner between them.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/tess_face.h"

namespace KV3D
{

void CTessFace::followBinds()
{
    if (isLeaf() && settleEdges())
        updateBindAndSplit();
    if (isLeaf())
        return;
    SonLeft->followBinds();
    SonRight->followBinds();
}

// False when the link moved down to a son, which may have sons in turn.
bool CTessFace::updateBindEdge(CTessFace *&edgeFace, bool &needSplit)
{
    if (!edgeFace || edgeFace->isLeaf())
        return true;

    CTessFace &neighbor = *edgeFace;
    if (neighbor.splitPartner() == this || neighbor.FBase == this)
    {
        needSplit = true;
        return true;
    }

    CTessFace *const left = neighbor.SonLeft;
    CTessFace *const right = neighbor.SonRight;
    if (neighbor.FLeft == this)
        handOverNeighbor(&neighbor, neighbor.FLeft, left, left->FBase);
    else if (neighbor.FRight == this)
        handOverNeighbor(&neighbor, neighbor.FRight, right, neighbor.isRectangle() ? right->FRight : right->FBase);
    else
    {
        kvstop();
        return true;
    }
    return false;
}

// True when a neighbour is split on a side of this leaf.
bool CTessFace::settleEdges()
{
    bool needSplit = false;
    for (CTessFace **link : {&FBase, &FLeft, &FRight})
        while (!updateBindEdge(*link, needSplit))
            continue;
    return needSplit;
}

void CTessFace::updateBindAndSplit()
{
    kvassert(isLeaf());
    settleEdges();
    CTessFace *const otherHalf = isRectangle() ? FBase : nullptr;
    if (otherHalf)
    {
        kvassert(FBase->isLeaf());
        otherHalf->settleEdges();
    }

    CTessFace *const bindFace = detachBindFace();
    CTessFace *const otherBindFace = otherHalf ? otherHalf->detachBindFace() : nullptr;
    split(false);

    splitLeafPartners();
    if (otherHalf)
        otherHalf->splitLeafPartners();

    if (bindFace)
        joinBindFace(*bindFace);
    if (otherBindFace)
        otherHalf->joinBindFace(*otherBindFace);
}

CTessFace *CTessFace::detachBindFace()
{
    CTessFace *&partner = splitPartner();
    return partner && !partner->Patch ? std::exchange(partner, nullptr) : nullptr;
}

void CTessFace::splitLeafPartners()
{
    CTessFace *const &partner = splitPartner();
    while (partner && partner->isLeaf())
        partner->updateBindAndSplit();
    kvassert(SonLeft->isLeaf() && SonRight->isLeaf());
}

void CTessFace::joinBindFace(CTessFace &bindFace)
{
    // A smaller patch that a split reaches by another way keeps its mark until the larger one comes to it.
    if (&bindFace == &MultiBindFace)
    {
        splitPartner() = &MultiBindFace;
        return;
    }

    CTessFace *const across[] = {bindFace.SonRight, bindFace.SonLeft};
    for (uint32 half = 0; half < 2; ++half)
    {
        const CHalfSide side = getHalfSide(half);
        side.Link = across[half];
        across[half]->replaceNeighbor(&MultiBindFace, side.Son);
    }

    CTessVertex *const ownMiddle = SonLeft->VBase;
    bindFace.VBase->place(ownMiddle->EndPos);
    setMiddleVertex(bindFace.VBase);
    updateSonsNearFarVertices();
    Patch->getLandscape()->deleteTessVertex(ownMiddle);
    splitPartner() = &NoMergeFace;
}

void CTessFace::unbind()
{
    if (isLeaf())
    {
        for (CTessFace **link : {&FBase, &FLeft, &FRight})
            if (isInOtherPatch(*link))
                cutLink(*link);
        return;
    }

    if (CTessFace *const partner = splitPartner(); isInOtherPatch(partner))
    {
        cutLink(splitPartner());
        unshareMiddleVertex(*partner);
    }
    passVerticesDown();
    updateSonsNearFarVertices();
    SonLeft->unbind();
    SonRight->unbind();
}

void CTessFace::cutLink(CTessFace *&neighbor)
{
    std::exchange(neighbor, nullptr)->replaceNeighbor(this, nullptr);
}

void CTessFace::unshareMiddleVertex(const CTessFace &formerPartner)
{
    const auto sizeFor = [](CTessVertex &vertex, const CTessFace &face)
    {
        vertex.LargestFaceSize = face.FaceSize;
        vertex.MaxNearLimit = face.computeNearLimit();
    };

    CTessVertex &shared = *SonLeft->VBase;
    CTessVertex *const own = Patch->getLandscape()->newTessVertex();
    *own = shared;
    sizeFor(*own, *this);
    if (formerPartner.Patch)
        sizeFor(shared, formerPartner);
    setMiddleVertex(own);
}

CTessFace *CTessFace::linkTessFaceWithEdge(const CUV &uv0, const CUV &uv1, CTessFace *linkTo)
{
    const auto sameEdge = [&](CPatchCoord a, CPatchCoord b)
    { return (a.toUV() == uv0 && b.toUV() == uv1) || (a.toUV() == uv1 && b.toUV() == uv0); };

    if (sameEdge(CoordLeft, CoordRight))
    {
        kvassertAs(!FBase || !isLeaf(), "FBase==NULL || !isLeaf()");
        FBase = linkTo;
    }
    else if (sameEdge(CoordBase, CoordLeft))
    {
        kvassertAs(!FLeft || !isLeaf(), "FLeft==NULL || !isLeaf()");
        FLeft = linkTo;
    }
    else if (sameEdge(CoordBase, CoordRight))
    {
        kvassertAs(!FRight || !isLeaf(), "FRight==NULL || !isLeaf()");
        FRight = linkTo;
    }
    else
    {
        if (isLeaf())
            return nullptr;
        CTessFace *const found = SonLeft->linkTessFaceWithEdge(uv0, uv1, linkTo);
        return found ? found : SonRight->linkTessFaceWithEdge(uv0, uv1, linkTo);
    }
    return this;
}

void CTessFace::averageTesselationVertices()
{
    if (isLeaf())
        return;

    if (const CTessFace *neighbor = splitPartner(); neighbor != &NoMergeFace && isInOtherPatch(neighbor))
    {
        kvassert(neighbor->Patch);
        kvassert(!neighbor->isLeaf());
        kvassert(SonLeft->VBase == neighbor->SonLeft->VBase);
        const auto middleOf = [](const CTessFace &face)
        { return face.Patch->computePosition(face.SonLeft->CoordBase.getS(), face.SonLeft->CoordBase.getT()); };
        SonLeft->VBase->EndPos = (middleOf(*this) + middleOf(*neighbor)) * 0.5f;
    }
    SonLeft->averageTesselationVertices();
    SonRight->averageTesselationVertices();
}

} // namespace KV3D
