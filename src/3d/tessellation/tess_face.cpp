// Splitting and merging.

#include "wyx/3d/tessellation/tess_face.h"

#include "wyx/3d/landscape/landscape.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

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

namespace
{

/// The lists of a merge, kept from one to the next, so that a refine that merges allocates nothing.
thread_local std::vector<CTessFace *> MergeGroupScratch;
thread_local std::vector<CTessFace *> MergeOrderScratch;

} // namespace

bool CTessFace::isAtOrBelowTiles() const
{
    return Patch && Level >= Patch->TileLimitLevel;
}

// Walked with a list of its own rather than by recursion: a group can run along a whole row of rectangles, or round
// a corner where patches of other orders meet, for longer than a stack holds. A group is what it is whichever way
// it is walked, so each face is asked once.
bool CTessFace::collectMergeGroup(bool testErrorMetric, std::vector<CTessFace *> &group, bool belowTilesOnly)
{
    const auto mayJoin = [testErrorMetric, belowTilesOnly](CTessFace &face)
    {
        if (&face == &NoMergeFace)
            return false;
        if (belowTilesOnly && !face.isAtOrBelowTiles())
            return false;
        kvassert(!face.isLeaf());
        if (face.isLeaf() || !face.SonLeft->isLeaf() || !face.SonRight->isLeaf())
            return false;
        return !testErrorMetric || face.mayMerge();
    };

    group.assign(1, this);
    MarkCanMerge = true;
    bool result = true;
    for (size_t next = 0; next < group.size() && result; ++next)
    {
        CTessFace &face = *group[next];
        result = mayJoin(face);
        for (CTessFace *partner : {face.FBase, face.isRectangle() ? face.FLeft : nullptr})
            if (result && partner && !partner->MarkCanMerge)
            {
                // The static faces are shared by every patch, and never merge.
                if (partner == &NoMergeFace)
                    result = false;
                else
                {
                    partner->MarkCanMerge = true;
                    group.push_back(partner);
                }
            }
    }
    for (CTessFace *face : group)
        face->MarkCanMerge = false;
    return result;
}

bool CTessFace::canMerge(bool testErrorMetric)
{
    return collectMergeGroup(testErrorMetric, MergeGroupScratch);
}

bool CTessFace::merge()
{
    if (!canMerge(false))
        return false;
    doMerge();
    return true;
}

// In the order in which each face merges its partners right after itself, so that of two partners the first frees
// what they share. The faces are filed for the next refine once all have merged, when each father can tell whether
// both of its sons are leaves.
void CTessFace::doMerge()
{
    std::vector<CTessFace *> &pending = MergeGroupScratch;
    std::vector<CTessFace *> &merged = MergeOrderScratch;
    pending.assign(1, this);
    merged.clear();
    while (!pending.empty())
    {
        CTessFace &face = *pending.back();
        pending.pop_back();
        if (face.isLeaf())
            continue;
        face.mergeSons();
        merged.push_back(&face);
        if (CTessFace *partner = face.splitPartner(); partner && !partner->isLeaf())
            pending.push_back(partner);
        if (face.isRectangle() && face.FBase && !face.FBase->isLeaf())
            pending.push_back(face.FBase);
    }
    for (auto face = merged.rbegin(); face != merged.rend(); ++face)
        (*face)->fileAsMerged();
}

void CTessFace::mergeSons()
{
    CLandscape &landscape = *Patch->getLandscape();
    const CTessFace *const partner = splitPartner();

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
}

void CTessFace::fileAsMerged()
{
    CLandscape &landscape = *Patch->getLandscape();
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
    if (this == &NoMergeFace || isLeaf())
        return;
    mergeFromDeepest(gatherMergeReach(false), false);
}

// What must merge with a face can be larger than it, and lead back to it through another patch. So the faces are
// gathered first, and merged from the deepest up, again as long as one more merged: a group that waited on a
// smaller face of another patch can merge once that has. Each pass merges one more group or ends; the faces freed
// meanwhile are known, so that none of them is asked again.
void CTessFace::mergeFromDeepest(std::vector<CTessFace *> reached, bool belowTilesOnly)
{
    std::ranges::stable_sort(reached, std::greater<>(), &CTessFace::Level);
    std::unordered_set<const CTessFace *> freed;
    std::vector<CTessFace *> group;
    for (bool mergedOne = true; mergedOne;)
    {
        mergedOne = false;
        for (CTessFace *face : reached)
        {
            if (freed.contains(face) || face->isLeaf() || !face->collectMergeGroup(false, group, belowTilesOnly))
                continue;
            for (const CTessFace *member : group)
                freed.insert({member->SonLeft, member->SonRight});
            face->doMerge();
            mergedOne = true;
        }
    }
}

// The faces with sons of the subtree, and of the subtrees of their partners, of those partners' partners and so on,
// each once. Faces without a patch stand for no tessellation of their own.
std::vector<CTessFace *> CTessFace::gatherMergeReach(bool belowTilesOnly)
{
    std::vector<CTessFace *> reached{this};
    MarkForceMerge = true;
    for (size_t next = 0; next < reached.size(); ++next)
    {
        const CTessFace &face = *reached[next];
        for (CTessFace *link : {face.SonLeft, face.SonRight, face.FBase, face.isRectangle() ? face.FLeft : nullptr})
            if (link && link->Patch && !link->isLeaf() && !link->MarkForceMerge &&
                (!belowTilesOnly || link->isAtOrBelowTiles()))
            {
                link->MarkForceMerge = true;
                reached.push_back(link);
            }
    }
    for (CTessFace *face : reached)
        face->MarkForceMerge = false;
    return reached;
}

// Only faces from the tile level down merge, so that none of the faces on the way down to them is freed; and the
// merges reach no further than the tessellation below the tiles, where the faces of other patches that lead round
// a corner are found only once.
void CTessFace::forceMergeAtTileLevel()
{
    if (Level == Patch->TileLimitLevel && !isLeaf())
        mergeFromDeepest(gatherMergeReach(true), true);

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
