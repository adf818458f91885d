// Splitting and merging.

#include "wyx/3d/tessellation/tess_face.h"

#include "wyx/3d/landscape/landscape.h"

#include <algorithm>

namespace KV3D
{

CTessFace CTessFace::NoMergeFace;
CTessFace CTessFace::MultiBindFace;

bool CTessFace::splitSideIsOnRim() const
{
    const CPatchCoord end = isRectangle() ? CoordBase : CoordRight;
    const auto alongRim = [](uint16 a, uint16 b) { return a == b && (a == 0 || a == CPatchCoord::One); };
    return alongRim(CoordLeft.S, end.S) || alongRim(CoordLeft.T, end.T);
}

// Outside a refresh, which measures its patch first, only the vertices on a patch's rim move after they are made: a
// bind puts them where the neighbour has them, and the averaging and placing the corners between the patches' own
// positions. The faces there are measured at once, so that they split where their side was when they were made, as the
// faces within are whenever they are first asked. A leaf at the deepest level below the tiles is never asked: a new
// subdivision merges it first. In line, as a split asks it of both sons.
inline void CTessFace::measureSplitIfOnRim()
{
    const auto onRim = [](CPatchCoord coord)
    { return coord.S == 0 || coord.S == CPatchCoord::One || coord.T == 0 || coord.T == CPatchCoord::One; };
    if (!onRim(CoordBase) && !onRim(CoordLeft) && !onRim(CoordRight))
        return;
    if (Level <= Patch->TileLimitLevel || !isAtDeepestLevel())
        computeSplitCenter();
}

// A split calls this twice for each pair of sons, so the links are tested one by one, in line.
void CTessFace::replaceNeighbor(const CTessFace *from, CTessFace *to)
{
    if (FBase == from)
        FBase = to;
    if (FLeft == from)
        FLeft = to;
    if (FRight == from)
        FRight = to;
}

CTessFace::CHalfSide CTessFace::getHalfSide(uint32 half) const
{
    if (isRectangle())
        return half == 0 ? CHalfSide{SonRight, SonRight->FLeft} : CHalfSide{SonLeft, SonLeft->FLeft};
    return half == 0 ? CHalfSide{SonLeft, SonLeft->FRight} : CHalfSide{SonRight, SonRight->FLeft};
}

void CTessFace::split(bool propagateSplit)
{
    if (!isLeaf())
        return;
    if (propagateSplit)
        updateBindAndSplit();
    else if (isRectangle())
        splitRectangular();
    else
        splitSquare();
}

void CTessFace::splitSquare()
{
    createSons();
    const CPatchCoord middle = CPatchCoord::middle(CoordLeft, CoordRight);
    SonLeft->CoordBase = SonRight->CoordBase = middle;
    SonLeft->CoordLeft = SonRight->CoordRight = CoordBase;
    SonLeft->CoordRight = CoordLeft;
    SonRight->CoordLeft = CoordRight;

    passVerticesDown();
    setMiddleVertex(obtainMiddleVertex(middle));
    SonLeft->measureSplitIfOnRim();
    SonRight->measureSplitIfOnRim();

    SonLeft->FLeft = SonRight;
    SonRight->FRight = SonLeft;
    handOverNeighbor(this, FLeft, SonLeft, SonLeft->FBase);
    handOverNeighbor(this, FRight, SonRight, SonRight->FBase);

    SonLeft->inheritTileId();
    SonRight->inheritTileId();
    if (Patch->hasRenderData())
        showSons();

    linkSonsAcrossSplit();
    fileAsMergeCandidate();
}

// Each half of the rectangle gives a right son at its own VBase, and a left son on the cut.
void CTessFace::splitRectangular()
{
    kvassertAs(FBase, "f1");
    if (!FBase)
        return;
    CTessFace *const halves[] = {FBase, this};

    for (CTessFace *half : halves)
        half->createSons();
    for (CTessFace *half : halves)
    {
        CTessFace &left = *half->SonLeft;
        CTessFace &right = *half->SonRight;
        CTessFace &otherLeft = *half->FBase->SonLeft;

        const CPatchCoord middle = CPatchCoord::middle(half->CoordBase, half->CoordLeft);
        left.CoordBase = right.CoordLeft = otherLeft.CoordRight = middle;
        left.CoordLeft = half->CoordLeft;
        right.CoordBase = half->CoordBase;
        right.CoordRight = half->CoordRight;

        half->passVerticesDown();
        half->setMiddleVertex(half->obtainMiddleVertex(middle));

        right.FBase = left.FRight = &otherLeft;
        otherLeft.FBase = &right;
        handOverNeighbor(half, half->FRight, &right, right.FRight);
    }
    for (CTessFace *half : halves)
    {
        half->SonLeft->measureSplitIfOnRim();
        half->SonRight->measureSplitIfOnRim();
    }
    if (Patch->hasRenderData())
        showSons();

    for (CTessFace *half : halves)
        half->linkSonsAcrossSplit();
    fileAsMergeCandidate();
    FBase->fileAsMergeCandidate();
}

void CTessFace::createSons()
{
    for (CTessFace **link : {&SonLeft, &SonRight})
    {
        CTessFace *son = *link = Patch->getLandscape()->newTessFace();
        son->Patch = Patch;
        son->Father = this;
        son->Level = Level + 1;
        son->FaceSize = FaceSize * 0.5f;
    }
}

CTessVertex *CTessFace::obtainMiddleVertex(CPatchCoord coord)
{
    CTessVertex *vertex;
    if (const CTessFace *partner = splitPartner(); partner && !partner->isLeaf())
        vertex = partner->SonLeft->VBase;
    else
    {
        vertex = Patch->getLandscape()->newTessVertex();
        vertex->CurrentPos = vertex->StartPos = (VLeft->EndPos + splitSideEnd()->EndPos) * 0.5f;
        vertex->EndPos = Patch->computePosition(coord);
    }
    vertex->LargestFaceSize = std::max(vertex->LargestFaceSize, FaceSize);
    vertex->MaxNearLimit = std::max(vertex->MaxNearLimit, computeNearLimit());
    return vertex;
}

void CTessFace::setMiddleVertex(CTessVertex *vertex)
{
    SonLeft->VBase = vertex;
    if (isRectangle())
        SonRight->VLeft = FBase->SonLeft->VRight = vertex;
    else
        SonRight->VBase = vertex;
}

void CTessFace::passVerticesDown()
{
    if (isRectangle())
    {
        SonLeft->VLeft = VLeft;
        SonRight->VBase = VBase;
        SonRight->VRight = VRight;
    }
    else
    {
        SonLeft->VLeft = SonRight->VRight = VBase;
        SonLeft->VRight = VLeft;
        SonRight->VLeft = VRight;
    }
}

// The old link is cleared because nothing keeps it true, and the face that it names may be freed and its address
// reused. Only the mark of a bind in progress stays where that bind will look for it.
void CTessFace::handOverNeighbor(CTessFace *from, CTessFace *&fromLink, CTessFace *to, CTessFace *&toLink)
{
    toLink = fromLink;
    if (!toLink || toLink == &MultiBindFace)
        return;
    toLink->replaceNeighbor(from, to);
    fromLink = nullptr;
}

void CTessFace::inheritTileId()
{
    if (Level != Patch->TileLimitLevel)
    {
        TileId = Father->TileId;
        return;
    }
    const CPatchCoord center = CPatchCoord::middle(CoordLeft, CoordRight);
    const uint32 tileS = (center.S * Patch->OrderS) >> CPatchCoord::FractionBits;
    const uint32 tileT = (center.T * Patch->OrderT) >> CPatchCoord::FractionBits;
    TileId = static_cast<uint8>(tileS + tileT * Patch->OrderS);
}

// A partner that is still a leaf makes these links when its turn comes.
void CTessFace::linkSonsAcrossSplit()
{
    const CTessFace *partner = splitPartner();
    if (!partner || partner->isLeaf())
        return;
    for (uint32 half = 0; half < 2; ++half)
    {
        const CHalfSide ours = getHalfSide(half);
        const CHalfSide theirs = partner->getHalfSide(1 - half);
        ours.Link = theirs.Son;
        theirs.Link = ours.Son;
    }
}

void CTessFace::fileAsMergeCandidate()
{
    if (!Patch->getLandscape()->refinesStepwise())
        return;
    Patch->getLandscape()->getMergePriorityList().insert(0, 0, *Render);
    if (Father)
        Father->Render->unlink();
}

bool CTessFace::canMerge(bool testErrorMetric)
{
    if (this == &NoMergeFace)
        return false;
    kvassert(!isLeaf());
    if (isLeaf() || !SonLeft->isLeaf() || !SonRight->isLeaf())
        return false;
    if (testErrorMetric && !mayMerge())
        return false;

    const auto agrees = [testErrorMetric](CTessFace *partner)
    { return !partner || partner->MarkCanMerge || partner->canMerge(testErrorMetric); };

    MarkCanMerge = true;
    const bool result = agrees(FBase) && (!isRectangle() || agrees(FLeft));
    MarkCanMerge = false;
    return result;
}

bool CTessFace::merge()
{
    if (!canMerge(false))
        return false;
    doMerge();
    return true;
}

void CTessFace::doMerge()
{
    CLandscape &landscape = *Patch->getLandscape();
    CTessFace *const partner = splitPartner();

    if (Patch->hasRenderData())
        hideSons();
    // Of two partners, the first to merge frees what they share.
    if (!partner || !partner->isLeaf())
        landscape.deleteTessVertex(SonLeft->VBase);

    if (isRectangle())
    {
        kvassertAs(SonLeft->Level < Patch->TileLimitLevel, "SonLeft->Level< Patch->TileLimitLevel");
        kvassertAs(!FLeft || FLeft->Patch != Patch, "!FLeft || FLeft->Patch!=Patch");
        handOverNeighbor(SonRight, SonRight->FRight, this, FRight);
    }
    else
    {
        handOverNeighbor(SonLeft, SonLeft->FBase, this, FLeft);
        handOverNeighbor(SonRight, SonRight->FBase, this, FRight);
    }
    landscape.deleteTessFace(SonLeft);
    landscape.deleteTessFace(SonRight);
    SonLeft = SonRight = nullptr;

    if (isRectangle() && !FBase->isLeaf())
        FBase->doMerge();
    if (partner && !partner->isLeaf())
        partner->doMerge();

    if (!landscape.refinesStepwise())
        return;
    landscape.getSplitPriorityList().insert(0, 0, *Render);
    if (!Father)
        return;
    kvassert(!Father->isLeaf());
    if (Father->SonLeft->isLeaf() && Father->SonRight->isLeaf())
        landscape.getMergePriorityList().insert(0, 0, *Father->Render);
}

void CTessFace::mergeSubtree()
{
    if (isLeaf())
        return;
    // Marked before the sons too: between patches of other orders, a partner below can be a larger face that leads
    // back here, and would merge this subtree again without end.
    MarkForceMerge = true;
    SonLeft->mergeSubtree();
    SonRight->mergeSubtree();

    for (CTessFace *partner : {FBase, isRectangle() ? FLeft : nullptr})
        if (partner && !partner->MarkForceMerge)
            partner->mergeSubtree();
    MarkForceMerge = false;

    if (!isLeaf())
        merge();
}

void CTessFace::forceMergeAtTileLevel()
{
    if (Level == Patch->TileLimitLevel)
        mergeSubtree();

    if (isLeaf())
    {
        // It may have left the list as a face that could never split.
        if (Patch->getLandscape()->refinesStepwise())
            Patch->getLandscape()->getSplitPriorityList().insert(0, 0, *Render);
        return;
    }
    SonLeft->forceMergeAtTileLevel();
    if (!isLeaf())
        SonRight->forceMergeAtTileLevel();
}

} // namespace KV3D
