// Keeping faces matched to their neighbours, also as links to other patches appear and go.
//
// A bind links two root faces, whatever their sons. The patch being bound, which starts as two leaves, then follows
// its neighbours down. Across an edge that faces several smaller patches lies a stand-in without a patch: its sons
// are their root faces, or further stand-ins, and its VBase is the corner between them.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/tess_face.h"

#include <cstddef>
#include <cstdint>

namespace KV3D
{
namespace
{

/// Rectangular patches of unlike orders around one corner can each ask the next for finer faces, without end. Sound
/// data never reaches this level; from it on, a hairline crack is the lesser evil.
constexpr uint8 DeepestMatchedLevel = 16;

} // namespace

void CTessFace::followBinds()
{
    if (isLeaf() && settleEdges())
        updateBindAndSplit();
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

// True when a neighbour is split on a side of this leaf. Most links name a leaf, or nothing: they are passed over here,
// before anything is called.
bool CTessFace::settleEdges()
{
    bool needSplit = false;
    const auto settle = [&needSplit, this](CTessFace *&link)
    {
        while (link && !link->isLeaf() && !updateBindEdge(link, needSplit))
            continue;
    };
    settle(FBase);
    settle(FLeft);
    settle(FRight);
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

    if (bindFace)
        joinBindFace(*bindFace);
    if (otherBindFace)
        otherHalf->joinBindFace(*otherBindFace);

    splitLeafPartners();
    if (otherHalf)
        otherHalf->splitLeafPartners();
}

CTessFace *CTessFace::detachBindFace()
{
    CTessFace *&partner = splitPartner();
    return partner && !partner->Patch ? std::exchange(partner, nullptr) : nullptr;
}

void CTessFace::splitLeafPartners()
{
    CTessFace *&partner = splitPartner();
    if (Level >= DeepestMatchedLevel && isInOtherPatch(partner) && partner->Patch && partner->isLeaf())
        cutLink(partner);

    // A larger neighbour hands the link down as it splits, until a son of it splits on our side.
    while (partner && partner->Patch && partner->isLeaf())
        partner->updateBindAndSplit();

    // The sons may face finer faces: after a bind, or where patches of unlike orders let a split travel round in a
    // loop and come back to ask for more.
    SonLeft->followBinds();
    SonRight->followBinds();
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
    // The corner moves under the smaller patches, whose vertices may be in the buffers already.
    bindFace.VBase->place(ownMiddle->EndPos);
    Patch->getLandscape()->requestRefill();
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

// Both faces across a bound side compute the same sum, of the same two positions, when their patches' turns come.
bool CTessFace::averagedEarlierBy(const CTessFace &partner, uint64 walk) const
{
    return walk != 0 && partner.Patch->getAveragingWalk() == walk && partner.splitSideIsOnRim() &&
           partner.splitPartner() == this;
}

void CTessFace::averageTesselationVertices(std::vector<const CTessFace *> *leaves, uint64 walk)
{
    if (isLeaf())
    {
        if (leaves)
        {
            LeafNumber = static_cast<uint32>(leaves->size());
            leaves->push_back(this);
        }
        return;
    }

    // The right son's subtree comes after the left one's, which gives its first face the time to arrive. The sons of
    // the left son were mostly taken from the pool right after the two sons, so they are asked for too. The walk reads
    // the second cache line of a face, and the first only on a patch's rim.
    const std::uintptr_t rightSon = reinterpret_cast<std::uintptr_t>(SonRight);
    for (std::uintptr_t face = 0; face < 3 * sizeof(CTessFace); face += sizeof(CTessFace))
        __builtin_prefetch(reinterpret_cast<const void *>(rightSon + face + offsetof(CTessFace, SonLeft)));
    const CTessFace *neighbor = splitSideIsOnRim() ? splitPartner() : nullptr;
    if (neighbor != &NoMergeFace && isInOtherPatch(neighbor))
    {
        kvassert(neighbor->Patch);
        kvassert(!neighbor->isLeaf());
        kvassert(SonLeft->VBase == neighbor->SonLeft->VBase);
        const auto middleOf = [](const CTessFace &face)
        { return face.Patch->computePosition(face.SonLeft->CoordBase.getS(), face.SonLeft->CoordBase.getT()); };
        if (!averagedEarlierBy(*neighbor, walk))
            SonLeft->VBase->EndPos = (middleOf(*this) + middleOf(*neighbor)) * 0.5f;
    }
    SonLeft->averageTesselationVertices(leaves, walk);
    SonRight->averageTesselationVertices(leaves, walk);
}

} // namespace KV3D
