/*
 * Finds the surfaces that a body touches, either along a straight move of a disc or a quad or at a
 * fixed placement. Both searches start at the body's own surface and spread over the gathered
 * chains: a surface that is reached opens the chains that border it. A move yields contacts with
 * times and stops spreading at the first surface that blocks, while a placement lists what it
 * overlaps without times. Chains, contacts and the record of the last move live in the caller's
 * scratch, so a result lasts until the scratch is used again, and `doMove` can reuse the chains of
 * a recorded move.
 */
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>
#include <optional>

namespace KVVESK
{

namespace
{

/// Counter-clockwise whichever way `j` turns from `i`, as the box tests need.
TQuadCorners getCorners(const CVec2 &center, const CVec2 &i, const CVec2 &axisJ)
{
    // With `i` = (2, 0) and `axisJ` = (0, -1) the cross product is -2, so `j` becomes (0, 1).
    // Around a centre at zero the corners then run (-2, -1), (2, -1), (2, 1), (-2, 1).
    const CVec2 j = i.cross(axisJ) < 0 ? -axisJ : axisJ;
    return {center - i - j, center + i - j, center + i + j, center - i + j};
}

/// At the height of the body, so that it meets the boxes of the instances there.
CAxisBox getSweptBox(const TQuadCorners &corners, float height, const CVector &delta)
{
    CPointBounds bounds;
    // The corners at both ends of a straight move bound everything between them. For a placement
    // `delta` is null and both passes add the same points.
    for (const CVector &offset : {CVector::Null, delta})
        for (const CVec2 &corner : corners)
            bounds.add(corner.toVector(height) + offset);
    return bounds.getBox();
}

/// The earliest contact with an edge of the chain, without its surface. `test` gives the time and the normal of one.
std::optional<CContactDesc> findFirstContact(const CCandidateChain &chain, const CCollisionScratch &scratch,
                                             auto &&test)
{
    // Starting at 1 means that an edge reached at the very end of the move, or not at all, is no
    // contact. Of two edges with equal times the first in the list stays.
    CContactDesc first{.Time = 1};
    for (uint32 edge = chain.FirstEdge; edge != NoEdge; edge = scratch.EdgeNodes[edge].Next)
    {
        CVec2 normal;
        if (const float time = test(scratch.EdgeNodes[edge], normal); time < first.Time)
            first = {normal.toVector(), time};
    }
    return first.Time < 1 ? std::optional(first) : std::nullopt;
}

/// Keeps the contacts from `firstOpen` on in order of time, with only the earliest for each surface.
void insertContact(std::vector<CContactDesc> &contacts, size_t firstOpen, const CContactDesc &contact)
{
    const auto same =
        std::ranges::find(contacts.begin() + firstOpen, contacts.end(), contact.Surface, &CContactDesc::Surface);
    if (same != contacts.end())
    {
        // With A at 0.2 and B at 0.6 open, a new B at 0.4 replaces the old one and the order
        // becomes A, B. A further B at 0.7 is dropped here.
        if (same->Time <= contact.Time)
            return;
        contacts.erase(same);
    }
    // Goes behind contacts of the same time. The search needs the open part sorted, which the
    // removal above does not disturb.
    contacts.insert(
        std::ranges::upper_bound(contacts.begin() + firstOpen, contacts.end(), contact.Time, {}, &CContactDesc::Time),
        contact);
}

bool overlaps(const CCandidateChain &chain, const CCollisionScratch &scratch, const TQuadCorners &corners)
{
    for (uint32 edge = chain.FirstEdge; edge != NoEdge; edge = scratch.EdgeNodes[edge].Next)
    {
        if (scratch.EdgeNodes[edge].testQuadOverlap(corners))
            return true;
    }
    return false;
}

} // namespace

void CGlobalRetriever::testCollisionWithCollisionChains(CCollisionScratch &scratch, const CVec2 &start,
                                                        const CVec2 &delta, const CSurfaceRef &startSurface,
                                                        float radius, const TQuadCorners &corners,
                                                        TSweepShape shape) const
{
    const auto testEdge = [&](const CEdgeCollide &edge, CVec2 &normal)
    {
        return shape == SweepDisc ? edge.testDiscMove(start, delta, radius, normal)
                                  : edge.testQuadMove(start, delta, corners, normal);
    };
    // `surface` is taken by value on purpose: callers pass one that lies in `scratch.Contacts`,
    // and inserting into that vector can move or overwrite it.
    const auto testChainsOf = [&](CSurfaceRef surface, size_t firstOpen)
    {
        for (CCandidateChain &chain : scratch.CandidateChains)
        {
            if (chain.Tested || !chain.hasSurface(surface))
                continue;
            // Marked before the door and edge tests, so a chain that is refused or missed from one
            // surface is not tried again from another.
            chain.Tested = true;
            if (chain.isDoor() && !scratch.SweptDoors.pass(chain.getDoorKey(), chain.isEnteredFrom(surface)))
                continue;
            std::optional<CContactDesc> contact = findFirstContact(chain, scratch, testEdge);
            if (!contact)
                continue;

            contact->Surface = chain.getOtherSurface(surface);
            // On the outer edge of a door, seen from its left surface, the chain cannot tell which
            // surface lies beyond. It is looked up at the point of contact: a start at x = 2 with
            // a delta of 4 and a time of 0.25 gives x = 3.
            if (chain.OuterEdge && surface == chain.LeftSurface)
            {
                // One door can open on several surfaces.
                const CVec2 point = start + delta * float(contact->Time);
                contact->Surface = retrieveOutside(surface, point, startSurface.RetrieverInstanceId, 0).getSurfaceRef();
            }
            insertContact(scratch.Contacts, firstOpen, *contact);
        }
    };

    scratch.Contacts.clear();
    scratch.SweptDoors.clear();
    // The flags belong to the candidates, so they are reset to let the same chains serve another
    // test.
    for (CCandidateChain &chain : scratch.CandidateChains)
        chain.Tested = false;

    testChainsOf(startSurface, 0);
    // The list grows while it is walked. Contacts up to `next` are settled, and new ones are
    // sorted in behind them by passing `next + 1`.
    for (size_t next = 0; next < scratch.Contacts.size(); ++next)
    {
        // Cutting the list here drops the later contacts and ends the loop, so a blocking surface
        // is the last entry. With a floor at 0.2, a wall at 0.5 and a floor at 0.7, the first two
        // remain.
        if (blocksMovement(scratch.Contacts[next].Surface))
            scratch.Contacts.resize(next + 1);
        else
            testChainsOf(scratch.Contacts[next].Surface, next + 1);
    }
}

void CGlobalRetriever::testPlacementWithCollisionChains(CCollisionScratch &scratch, const CVec2 &,
                                                        const CSurfaceRef &startSurface,
                                                        const TQuadCorners &corners) const
{
    scratch.TouchedChains.clear();
    for (const CCandidateChain &chain : scratch.CandidateChains)
    {
        // The touched chain gets a `Tested` mark of its own, apart from that of the candidate.
        if (overlaps(chain, scratch, corners))
            scratch.TouchedChains.push_back({chain});
    }

    const auto reachFrom = [&scratch](CSurfaceRef surface)
    {
        for (CTouchedChain &chain : scratch.TouchedChains)
        {
            if (chain.Tested || !chain.hasSurface(surface))
                continue;
            chain.Tested = true;
            // A surface reached over two chains is listed twice, as nothing is merged here.
            scratch.Contacts.push_back({.Surface = chain.getOtherSurface(surface)});
        }
    };
    scratch.Contacts.clear();
    reachFrom(startSurface);
    // Unlike in a move, blocking surfaces do not end the search. It still ends, because each
    // touched chain adds at most one contact.
    for (size_t next = 0; next < scratch.Contacts.size(); ++next)
        reachFrom(scratch.Contacts[next].Surface);
}

/// Starts a body test. False when the position has no instance.
bool CGlobalRetriever::recordMove(const CInstancePosition &start, const CVector &delta,
                                  CCollisionScratch &scratch) const
{
    // Cleared even on failure, so no contacts of an earlier test remain. The fields below are what
    // `doMove` compares before it follows the gathered chains without a rebuild.
    scratch.Contacts.clear();
    if (!findInstance(start.InstanceId))
        return false;
    scratch.LastMoveSurface = start.getSurfaceRef();
    scratch.LastMoveStart = start.Local.Estimation;
    scratch.LastMoveDelta = delta;
    scratch.LastMoveValid = true;
    scratch.LastMoveWorld = _WorldState;
    return true;
}

// Null means that the start has no instance, while an empty list means that nothing was met. The
// pointer leads into the scratch and no ownership passes to the caller.
const std::vector<CContactDesc> *CGlobalRetriever::testRoundMove(const CInstancePosition &start, const CVector &delta,
                                                                 float radius, CCollisionScratch &scratch) const
{
    if (!recordMove(start, delta, scratch))
        return nullptr;
    if (delta != CVector::Null)
    {
        const CVector &center = start.Local.Estimation;
        findCollisionChains(scratch, getSweptDiscBox(center, center + delta, radius),
                            _Instances[start.InstanceId].getOrigin());
        // The empty corners are not read for a disc, just as the zero radius of the quad test is
        // not.
        testCollisionWithCollisionChains(scratch, CVec2(center), CVec2(delta), start.getSurfaceRef(), radius, {},
                                         SweepDisc);
    }
    return &scratch.Contacts;
}

const std::vector<CContactDesc> *CGlobalRetriever::testOrientedBoxMove(const CInstancePosition &start,
                                                                       const CVector &delta, const CVec2 &i,
                                                                       const CVec2 &j, CCollisionScratch &scratch) const
{
    if (!recordMove(start, delta, scratch))
        return nullptr;
    if (delta != CVector::Null)
    {
        const CVector &center = start.Local.Estimation;
        const TQuadCorners corners = getCorners(CVec2(center), i, j);
        findCollisionChains(scratch, getSweptBox(corners, center.z, delta), _Instances[start.InstanceId].getOrigin());
        testCollisionWithCollisionChains(scratch, CVec2(center), CVec2(delta), start.getSurfaceRef(), 0, corners,
                                         SweepQuad);
    }
    return &scratch.Contacts;
}

const std::vector<CContactDesc> &CGlobalRetriever::testBoxPlacement(const CInstancePosition &start, const CVec2 &i,
                                                                    const CVec2 &j, CCollisionScratch &scratch) const
{
    scratch.Contacts.clear();
    // The gathering below replaces the chains of the last move, so `doMove` must no longer accept
    // its record.
    scratch.LastMoveValid = false;
    // A start without an instance gives an empty list, the same answer as touching nothing.
    if (const CRetrieverInstance *instance = findInstance(start.InstanceId))
    {
        const CVector &center = start.Local.Estimation;
        const TQuadCorners corners = getCorners(CVec2(center), i, j);
        findCollisionChains(scratch, getSweptBox(corners, center.z, CVector::Null), instance->getOrigin());
        testPlacementWithCollisionChains(scratch, CVec2(center), start.getSurfaceRef(), corners);
    }
    return scratch.Contacts;
}

} // namespace KVVESK
