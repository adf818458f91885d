// When faces split and merge, and how long they may wait before being asked again.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/tessellation/tess_face.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{
namespace
{

using TGlobals = CLandscapeGlobals;

// Bounds the shift in computeNearLimit(), which needs an exponent smaller than the width of an
// int.
constexpr uint32 MaxLevel = 20;
/// Below this distance a directional table gains nothing over the plain one.
constexpr float MinDirectionalDelay = 0.1f;
/// Merging late costs a few triangles, whereas testing it often costs time.
constexpr float MergeMargin = 2;
// Six halvings of a range of 8 narrow the answer down to 8 / 64 = 0.125.
constexpr float TransitionSearchRange = 8;
constexpr int TransitionSearchSteps = 6;

float square(float value)
{
    return value * value;
}

float sqrDistanceToEye(const CVector &point)
{
    return (point - TGlobals::RefineCenter).squaredNorm();
}

/// Raises the error of a face above the tile level as its nearest vertex comes near enough to show tiles.
float pullTowardTiles(float error, float nearLimit, float sqrDist)
{
    if (!(sqrDist < TGlobals::TileDistFarSqr && nearLimit > error))
        return error;
    if (sqrDist < TGlobals::TileDistNearSqr)
        return nearLimit;
    // The fourth power keeps the pull weak until the vertex is close: a transition of 0.5 adds
    // just 1/16 of the gap.
    return error + (nearLimit - error) * square(square(TGlobals::getTileTransition(sqrDist)));
}

/// How far the eye may go within the transition band, whose ends change the rule.
float delayWithinBand(float delay, float distVertex)
{
    return std::min({delay, TGlobals::TileDistFar - distVertex, distVertex - TGlobals::TileDistNear});
}

} // namespace

// Slides the vertex from StartPos to EndPos while the scaled error grows from 1 to 2, so 1.25 puts
// it a quarter of the way. Distance is taken from StartPos, which keeps the result independent of
// the morph itself.
void CTessVertex::computeGeomorphPos()
{
    const float sqrDist = sqrDistanceToEye(StartPos);
    float error = LargestFaceSize * TGlobals::OOErrorThreshold / sqrDist;
    if (TGlobals::TileDistFarSqr > sqrDist && MaxNearLimit > error)
    {
        const float pull = square(square(std::clamp(TGlobals::getTileTransition(sqrDist), 0.0f, 1.0f)));
        error = MaxNearLimit * pull + error * (1 - pull);
    }

    if (error <= 1)
        CurrentPos = StartPos;
    else if (error < 2)
        CurrentPos = StartPos + (EndPos - StartPos) * (error - 1);
    else
        CurrentPos = EndPos;
}

float CTessFace::computeNearLimit() const
{
    kvassertAs(Level <= MaxLevel, "Level<=20");
    // Two to the number of levels still missing to the tile level: with a tile limit of 4, level 2
    // gives 16 / 4 = 4, and level 4 gives 1.
    return float(1 << Patch->TileLimitLevel) / float(1 << std::min<uint32>(Level, MaxLevel));
}

void CTessFace::computeSplitCenter()
{
    SplitCenter = (VLeft->EndPos + splitSideEnd()->EndPos) * 0.5f;
    const auto sqrReach = [this](const CTessVertex *vertex) { return (vertex->EndPos - SplitCenter).squaredNorm(); };
    // The radius reaches the farthest corner, so that no corner lies outside the sphere that
    // computeErrorMetric() tests against.
    SplitRadius = std::sqrt(std::max({sqrReach(VBase), sqrReach(VLeft), sqrReach(VRight)}));
}

float CTessFace::computeMinVertexSqrDist() const
{
    return std::min(
        {sqrDistanceToEye(VBase->EndPos), sqrDistanceToEye(VLeft->EndPos), sqrDistanceToEye(VRight->EndPos)});
}

float CTessFace::computeErrorMetric()
{
    // The lines below read SplitCenter, FaceSize and SplitRadius, so the measuring has to come
    // first.
    measureSplitOnce();
    const float sqrDist = sqrDistanceToEye(SplitCenter);
    const float error = FaceSize / sqrDist;
    // With the centre farther off than this sum, no corner can be within TileDistFar, and the
    // three corner distances need not be computed.
    if (Level < Patch->TileLimitLevel && sqrDist < square(TGlobals::TileDistFar + SplitRadius))
        return applyTileErrorMetric(error);
    return error;
}

float CTessFace::applyTileErrorMetric(float error) const
{
    const float nearLimit = TGlobals::ErrorThreshold * computeNearLimit();
    return pullTowardTiles(error, nearLimit, computeMinVertexSqrDist());
}

bool CTessFace::isAtDeepestLevel() const
{
    return Level >= Patch->TileLimitLevel + TGlobals::TileMaxSubdivision;
}

bool CTessFace::wantsSplit()
{
    if (isAtDeepestLevel())
        return false;
    // Both this test and the one in mayMerge() are strict, so a face whose scaled error is exactly
    // 1 neither splits nor merges on account of it.
    return computeErrorMetric() * TGlobals::OOErrorThreshold > 1;
}

bool CTessFace::mayMerge()
{
    return computeErrorMetric() * TGlobals::OOErrorThreshold < 1;
}

void CTessFace::refineAll()
{
    if (!isLeaf())
    {
        if (canMerge(true))
            doMerge();
    }
    else if (wantsSplit())
        split(true);

    // Asked again because the step above may have changed the answer: a merged face has no sons
    // left to visit, while a face just split has new ones to refine in the same pass.
    if (isLeaf())
        return;
    SonLeft->refineAll();
    SonRight->refineAll();
}

float CTessFace::errorMetricAt(float distSplit, float distVertex, float nearLimit) const
{
    const float error = FaceSize / square(distSplit);
    // Scaled like the error in wantsSplit(), so 1 is the border. A trial travel may pass the
    // vertex, hence the floor of 0 before squaring.
    return pullTowardTiles(error, nearLimit, square(std::max(distVertex, 0.0f))) * TGlobals::OOErrorThreshold;
}

// How far the eye can come nearer (-1) before the face splits, or go away (+1) before it merges.
float CTessFace::searchTransitionDelay(float distSplit, float distVertex, float direction) const
{
    const float nearLimit = TGlobals::ErrorThreshold * computeNearLimit();
    float safe = 0;
    float unsafe = TransitionSearchRange;
    for (int step = 0; step < TransitionSearchSteps; ++step)
    {
        // Bisection that keeps `safe` on the near side of the change. If the change comes at 4.6,
        // the trials 4, 6, 5, 4.5, 4.75 and 4.625 leave 4.5, which errs on the early side.
        const float travel = (safe + unsafe) / 2;
        const float error = errorMetricAt(distSplit + direction * travel, distVertex + direction * travel, nearLimit);
        const bool unchanged = direction < 0 ? error < 1 : error > 1;
        (unchanged ? safe : unsafe) = travel;
    }
    return delayWithinBand(safe, distVertex);
}

void CTessFace::updateRefineSplit()
{
    kvassert(Patch);
    kvassert(isLeaf());
    // Asked first also because it measures the face: below the deepest level, SplitCenter and
    // FaceSize are up to date once it returns.
    if (wantsSplit())
        return split(true);
    if (isAtDeepestLevel())
        return Render->unlink();

    CTessFacePriorityList &list = Patch->getLandscape()->getSplitPriorityList();
    const CVector toFace = SplitCenter - TGlobals::RefineCenter;
    const float distSplit = toFace.norm();
    // Solves FaceSize / d² * OOErrorThreshold = 1 for d, the distance at which the face starts to
    // split. A size of 8 and a factor of 2 give 4.
    const float distMinFace = std::sqrt(FaceSize * TGlobals::OOErrorThreshold);
    const bool aboveTiles = Level < Patch->TileLimitLevel;

    float delay = distSplit - distMinFace;
    if (aboveTiles)
    {
        const float distVertex = std::sqrt(computeMinVertexSqrDist());
        // The tile rule may change with any move here, so the face goes into the entry that each
        // shift hands over.
        if (distVertex <= TGlobals::TileDistNear)
            return list.insert(0, 0, *Render);
        if (distVertex <= TGlobals::TileDistFar)
            return list.insert(0, searchTransitionDelay(distSplit, distVertex, -1), *Render);
        // Outside the band, the face must be asked at whichever comes first, its own split
        // distance or the edge of the band.
        delay = std::min(delay, distVertex - TGlobals::TileDistFar);
    }

    // Table 0 doubles as the answer for no direction. In a directional table, sideways and
    // backward moves of the eye cost nothing, so the face can wait longer although its projected
    // distance is the shorter one.
    if (const uint32 quadrant = list.pickDirTable(toFace))
    {
        const CVector &direction = list.getDirection(quadrant);
        float directedDelay = direction.dot(toFace) - distMinFace;
        if (aboveTiles)
            for (const CTessVertex *vertex : {VBase, VLeft, VRight})
                directedDelay = std::min(directedDelay, direction.dot(vertex->EndPos - TGlobals::RefineCenter) -
                                                            TGlobals::TileDistFar);
        // A shorter delay, or a negative one, falls through to the plain table.
        if (directedDelay >= MinDirectionalDelay)
            return list.insert(quadrant, directedDelay, *Render);
    }
    list.insert(0, delay, *Render);
}

void CTessFace::updateRefineMerge()
{
    kvassert(Patch);
    if (canMerge(true))
        return doMerge();

    measureSplitOnce();
    const float distSplit = (SplitCenter - TGlobals::RefineCenter).norm();
    const float distMinFace = std::sqrt(FaceSize * TGlobals::OOErrorThreshold);

    // The eye must recede this far before the error drops to the threshold: a split distance of 10
    // with the centre at 7 leaves 3, filed as 5 with the margin.
    float delay = isAtDeepestLevel() ? 0 : std::max(0.0f, distMinFace - distSplit);
    if (Level < Patch->TileLimitLevel)
    {
        const float distVertex = std::sqrt(computeMinVertexSqrDist());
        // Each zone has its own limit: beyond the band its far edge may come first, within it the
        // search decides, and nearer than that nothing is expected until the vertex reaches
        // TileDistNear.
        if (distVertex > TGlobals::TileDistFar)
            delay = std::min(delay, distVertex - TGlobals::TileDistFar);
        else if (distVertex > TGlobals::TileDistNear)
            delay = searchTransitionDelay(distSplit, distVertex, 1);
        else
            delay = TGlobals::TileDistNear - distVertex;
    }
    Patch->getLandscape()->getMergePriorityList().insert(0, delay + MergeMargin, *Render);
}

} // namespace KV3D
