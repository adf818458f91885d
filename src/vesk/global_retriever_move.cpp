/*
 * Moves the centre of a body along a straight line and finds the surface where it ends. Positions
 * lie on a fixed grid and crossing times are exact ratios, so the order of crossings does not
 * depend on rounding. `doMove` checks the input and provides the chains, `followCrossings` walks
 * from surface to surface, and `moveThroughChains` repeats that walk with a nudged end or from a
 * door's far side. Any failure returns the start unchanged. The doors already crossed are
 * remembered in the scratch between these repeats and have to be cleared around a move.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace KVVESK
{

namespace
{

/// Covers the compression of vertices and the nudges below.
constexpr float GatheringMargin = 4 / CCompressedPoint::UnitsPerMetre;

/// How far outside the floor the point on a door's outer edge may be.
constexpr float DoorTolerance = 0.1f;

// Four full rings of `getNudge`, so the end shifts by at most four grid steps along an axis.
constexpr uint32 MaxNudges = 32;

/// Rings of eight directions, each one grid step wider than the last.
CVector getNudge(uint32 attempt)
{
    constexpr CVec2 Directions[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    // Integer division picks the ring: attempt 0 gives ring 1 and (1, 0), while attempt 9 gives
    // ring 2 and (1, 1), a shift of two steps along both axes.
    const size_t ring = attempt / std::size(Directions) + 1;
    return (Directions[attempt % std::size(Directions)] * (float(ring) / PositionSteps)).toVector();
}

void assertOnGrid(const CVector &start)
{
    CVector startTest = start;
    roundDownTo1024(startTest);
    kvassert(start == startTest);
}

/// Fills the scratch's `Crossings` in order of time, or says why that cannot be done exactly.
std::optional<TPointMoveIssue> collectCrossings(CCollisionScratch &scratch, const CVec2 &start, const CVec2 &end)
{
    std::vector<CCrossingDesc> &crossings = scratch.Crossings;
    crossings.clear();
    for (const CCandidateChain &chain : scratch.CandidateChains)
    {
        // After a door has been crossed, the walk restarts on its edge, and testing that edge
        // again would hit the start point.
        if (chain.OuterEdge && scratch.CrossedDoors.contains(chain.getDoorKey()))
            continue;
        for (uint32 index = chain.FirstEdge; index != NoEdge; index = scratch.EdgeNodes[index].Next)
        {
            const CLinkedEdge &edge = scratch.EdgeNodes[index];
            TPointMoveIssue issue = ParallelEdges;
            const CExactRatio time = edge.testPointMove(start, end, issue);
            if (time == CEdgeCollide::Ambiguous)
            {
                // `EdgeNull` is the one issue that is passed over. Any other gives up at once and
                // leaves `Crossings` half filled, so it must not be used then.
                if (issue != EdgeNull)
                    return issue;
            }
            else if (time < CEdgeCollide::NoCrossing)
            {
                // Inserting before the first later crossing keeps the list sorted, with equal
                // times in the order of the chains.
                const auto isBefore = [&time](const CCrossingDesc &crossing) { return time < crossing.Time; };
                crossings.insert(std::ranges::find_if(crossings, isBefore),
                                 {chain, time, edge.Normal.dot(end - start) >= 0});
            }
        }
    }
    return std::nullopt;
}

} // namespace

CSurfaceRef CGlobalRetriever::testMovementWithCollisionChains(CCollisionScratch &scratch, const CVec2 &start,
                                                              const CVec2 &end, const CSurfaceRef &startSurface,
                                                              CInstancePosition &restore) const
{
    const CSurfaceRef result =
        followCrossings(scratch, start, end, startSurface, startSurface.RetrieverInstanceId, restore);
    // After these two results the caller may go on with the same move, and then needs the doors
    // crossed so far.
    if (result != MoveAmbiguous && result != MoveLeftInterior)
        scratch.CrossedDoors.clear();
    return result;
}

/// The points and the chains are in the frame of `frameInstance`, which after a door is no longer that of `surface`.
CSurfaceRef CGlobalRetriever::followCrossings(CCollisionScratch &scratch, const CVec2 &start, const CVec2 &end,
                                              CSurfaceRef surface, sint32 frameInstance,
                                              CInstancePosition &restore) const
{
    if (const std::optional<TPointMoveIssue> issue = collectCrossings(scratch, start, end))
    {
        // A start on an edge blocks instead of being ambiguous, because nudging the end cannot
        // move the start off the edge.
        if (issue != StartOnEdge)
            return MoveAmbiguous;
        kvinfo("COL: Precision Problem: %s", getIssueName(*issue));
        return MoveBlocked;
    }

    for (const CCrossingDesc &crossing : scratch.Crossings)
    {
        // Chains that do not border the current surface are skipped, so a crossing counts only if
        // the walk has reached one of its sides.
        if (!crossing.hasSurface(surface))
            continue;
        if (crossing.isDoor())
        {
            const bool entering = crossing.isEnteredFrom(surface);
            // The direction must fit the door: entering needs a crossing that does not leave the
            // left side, going out needs one that does. This is tested first, so a crossing the
            // wrong way does not use up the door.
            if (entering == crossing.LeavesLeft || !scratch.CrossedDoors.pass(crossing.getDoorKey(), entering))
                continue;
            if (!entering)
            {
                // `restore` is set only on this path. With a start at 0, an end at 8 and a time of
                // 0.25, the point is 2.
                const float time = float(crossing.Time.toDouble());
                restore = retrieveOutside(surface, end * time + start * (1 - time), frameInstance, DoorTolerance);
                return MoveLeftInterior;
            }
        }
        surface = crossing.getOtherSurface(surface);
        if (blocksMovement(surface))
            return MoveBlocked;
    }
    return surface;
}

CInstancePosition CGlobalRetriever::doMove(const CInstancePosition &start, const CVector &delta, float t,
                                           CCollisionScratch &scratch, bool rebuild) const
{
    scratch.Contacts.clear();
    const CRetrieverInstance *instance = findInstance(start.InstanceId);
    if (!instance)
        return start;

    const CVector &from = start.Local.Estimation;
    // `t` shortens the move but never extends it, so the chains gathered for the full `delta`
    // still cover the way.
    const CVector target = from + delta * std::clamp(t, 0.0f, 1.0f);
    // The crossing tests see no edge on the way to a point that is not finite, and would let the body reach it.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return start;
    // Without a rebuild the start, the full `delta` and the state of the world must equal those of
    // the recorded test exactly, or the chains do not belong to this move. A rebuild replaces the
    // chains and therefore voids that record.
    if (rebuild)
    {
        scratch.LastMoveValid = false;
        findCollisionChains(scratch, getSweptDiscBox(from, target, GatheringMargin), instance->getOrigin());
    }
    else if (!scratch.LastMoveValid || scratch.LastMoveWorld != _WorldState ||
             scratch.LastMoveSurface != start.getSurfaceRef() || scratch.LastMoveStart != from ||
             scratch.LastMoveDelta != delta)
        return start;

    scratch.CrossedDoors.clear();
    const CInstancePosition result = moveThroughChains(start, target, scratch);
    scratch.CrossedDoors.clear();
    return result;
}

/// Every turn of the loop uses up a nudge or a door, so it ends.
CInstancePosition CGlobalRetriever::moveThroughChains(const CInstancePosition &start, CVector target,
                                                      CCollisionScratch &scratch) const
{
    const CVector &origin = _Instances[start.InstanceId].getOrigin();
    CSurfaceRef surface = start.getSurfaceRef();
    CVector from = start.Local.Estimation;
    assertOnGrid(from);
    roundDownTo1024(target);

    CVector end = target;
    for (uint32 nudges = 0;;)
    {
        // A move without a horizontal part crosses no chain, so the surface and the x and y of the
        // start are kept and just the height is taken over.
        if (CVec2(end) == CVec2(from))
            return {start.InstanceId, {start.Local.Surface, CVec2(start.Local.Estimation).toVector(end.z)}};

        CInstancePosition restore;
        const CSurfaceRef reached =
            followCrossings(scratch, CVec2(from), CVec2(end), surface, start.InstanceId, restore);
        if (reached.SurfaceId >= 0)
        {
            const CVector &newOrigin = _Instances[reached.RetrieverInstanceId].getOrigin();
            // Changes the frame from the start's instance to the one reached. With origins at x =
            // 100 and 120, an end at 30 becomes 10; both mean 130 in the world.
            return {reached.RetrieverInstanceId, {reached.SurfaceId, end + (origin - newOrigin)}};
        }

        if (reached == MoveLeftInterior && !blocksMovement(restore.getSurfaceRef()))
        {
            // The walk goes on from the door's point, still in the frame of the start's instance,
            // because the chains and `end` are in it. Subtracting in double precision keeps a
            // point far from the world's origin on the grid.
            from = (getDoubleGlobalPosition(restore) - origin).toVector();
            surface = restore.getSurfaceRef();
            assertOnGrid(from);
        }
        else if (reached == MoveAmbiguous && nudges < MaxNudges)
            end = target + getNudge(nudges++);
        else
            return start;
    }
}

} // namespace KVVESK
