/*
 * Turns a world point into a position on a surface, given as instance, surface and local
 * coordinates. collectCandidates gathers the surfaces around the point, chooseCandidate or an
 * index picks one, and settleOn converts the point to the frame of that instance and corrects it.
 * The candidates lie in the shared scratch, even though the methods are const, and hold only until
 * the next query refills it. When nothing is found, the caller gets the asked point back without
 * an instance.
 */
#include "wyx/misc/command/variable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>

using namespace KVMISC;

namespace KVVESK
{

uint32 VeskRetrieveVerbose = 0;

namespace
{

/// Keeps its value when the text is no number.
struct CVerboseVariable : CVariablePtr<uint32>
{
    using CVariablePtr::CVariablePtr;

    bool fromString(const std::string &text, bool human) override
    {
        // Parsed into a local first, only to learn whether it is a number; the base class gets the
        // text after that.
        uint32 value = 0;
        return KVMISC::fromString(text, value) && CVariablePtr::fromString(text, human);
    }
};

CVerboseVariable VerboseVariable("wyx", "VeskRetrieveVerbose", "Allow retrieve position to dump info (uint)",
                                 &VeskRetrieveVerbose);

constinit CHTimer RetrieveTimer("KVVESK_Retrieve_Position");

constexpr CVector SelectionReach(0.5f, 0.5f, 0.5f);
constexpr double DefaultThreshold = 1e10;
constexpr float InteriorPreference = 6;
constexpr int MaxInsuringRounds = 100;

// These values leave through the result parameter of the indexed retrievePosition, so callers
// depend on the numbers. Failures are below 0.
enum TRetrieval : sint32
{
    NotLoaded = -2,
    NoSurfaceThere = -1,
    Retrieved = 0
};

CInstancePosition getNowhere(const CDoubleVector &point)
{
    // The estimate stays in world coordinates here. That fits getGlobalPosition, which returns it
    // unchanged when there is no such instance.
    return {.Local = {.Estimation = point.toVector()}};
}

/// By insertion, which keeps ties in order and, unlike std::stable_sort, allocates nothing.
void sortByDistance(std::vector<CSurfaceCandidate> &candidates)
{
    for (auto next = candidates.begin(); next != candidates.end(); ++next)
    {
        // Everything before next is sorted already. With 1, 3, 3 and then 2, the place is the
        // first 3, and the rotation gives 1, 2, 3, 3. An equal distance goes behind those already
        // there.
        const auto place =
            std::ranges::upper_bound(candidates.begin(), next, next->Distance, {}, &CSurfaceCandidate::Distance);
        std::rotate(place, next, next + 1);
    }
}

/// Leaving one edge can bring the point near another.
void pushClearOfEdges(CInstancePosition &position, const CLocalRetriever &retriever, const CDoubleVector &asked)
{
    int moves = 0;
    // Ends at the first call that has nothing to move, or at the limit, which keeps two close
    // edges from passing the point back and forth for ever. At the limit the position is used as
    // it is, with a warning.
    while (moves < MaxInsuringRounds && retriever.insurePosition(position.Local))
        ++moves;

    const CSurfacePosition &local = position.Local;
    if (moves > 0)
        kvdebug("VESK: insured position inside surface (%d,%d)-(%f,%f,%f), %d moves needed", position.InstanceId,
                local.Surface, asked.x, asked.y, asked.z, std::min(moves, MaxInsuringRounds - 1));
    if (moves == MaxInsuringRounds)
        kvwarning("VESK: couldn't insure position (%.f,%.f) within the surface (surf=%d,inst=%d) after 100 retries",
                  local.Estimation.x, local.Estimation.y, local.Surface, position.InstanceId);
}

} // namespace

/// Leaves the surfaces above and below the point in the scratch, sorted. Retrieved only says that it could look.
sint32 CGlobalRetriever::collectCandidates(const CDoubleVector &point, bool gapKey) const
{
    sint32 outcome = Retrieved;
    _Scratch.SurfaceCandidates.clear();
    if (!_WorldBox.include(point.toVector()))
        outcome = NoSurfaceThere;
    else if (!selectInstances(makeBox(point.toVector(), SelectionReach), _Scratch))
        outcome = NotLoaded;
    else
    {
        // The retrievers are used without a null check: an instance that is not loaded must have
        // made selectInstances fail above.
        for (const sint32 id : _Scratch.NearInstances)
        {
            if (std::ranges::find(_SkippedInstances, uint32(id)) == _SkippedInstances.end())
                _Instances[id].retrievePosition(point, *getLoadedRetriever(id), _Scratch, gapKey);
        }
        sortByDistance(_Scratch.SurfaceCandidates);
    }
    // The list of skipped instances serves one query. It is emptied on every outcome, which is why
    // the failures above do not return early; otherwise the next query would pass over the same
    // building.
    _SkippedInstances.clear();
    return outcome;
}

/// A building stands on the landscape, whose heights are only known to a metre or so.
const CSurfaceCandidate &CGlobalRetriever::chooseCandidate() const
{
    // Needs at least one candidate, sorted by distance, so the first interior that passes is also
    // the nearest interior.
    const CSurfaceCandidate &nearest = _Scratch.SurfaceCandidates.front();
    for (const CSurfaceCandidate &candidate : _Scratch.SurfaceCandidates)
    {
        // With the landscape at 1, an interior at 6.5 still wins, but one at 7 does not.
        if (_Instances[candidate.Instance].isInterior() && candidate.Distance < nearest.Distance + InteriorPreference)
            return candidate;
    }
    return nearest;
}

CInstancePosition CGlobalRetriever::settleOn(const CSurfaceCandidate &candidate, const CDoubleVector &point) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(candidate.Instance);
    if (!retriever)
        return getNowhere(point);

    const CRetrieverInstance &instance = _Instances[candidate.Instance];
    CInstancePosition position{candidate.Instance, {candidate.Surface, instance.getLocalPosition(point)}};
    // Rounding comes before the push away from edges, since rounding afterwards could carry the
    // point back over one. The snap comes last and sees the final place.
    roundDownTo1024(position.Local.Estimation);
    if (candidate.OnEdge)
        pushClearOfEdges(position, *retriever, point);
    instance.snap(position.Local, *retriever);
    return position;
}

CInstancePosition CGlobalRetriever::retrievePosition(const CDoubleVector &point, double) const
{
    const CHTimerScope timed(RetrieveTimer);

    if (collectCandidates(point, true) != Retrieved)
        return getNowhere(point);
    if (_Scratch.SurfaceCandidates.empty())
    {
        if (VeskRetrieveVerbose)
            kvwarning("VESK: unable to retrieve correct position (%f,%f,%f)", point.x, point.y, point.z);
        return getNowhere(point);
    }

    const CInstancePosition position = settleOn(chooseCandidate(), point);
    if (VeskRetrieveVerbose)
    {
        const CVector &local = position.Local.Estimation;
        kvinfo("retrievePosition(%f,%f,%f) -> %d/%d/(%f,%f,%f) - %s/%s", point.x, point.y, point.z, position.InstanceId,
               position.Local.Surface, local.x, local.y, local.z, getIdentifier(position).c_str(),
               isInterior(position) ? "Interior" : "Landscape");
    }
    return position;
}

CInstancePosition CGlobalRetriever::retrievePosition(const CVector &point, float threshold) const
{
    return retrievePosition(CDoubleVector(point), double(threshold));
}

CInstancePosition CGlobalRetriever::retrievePosition(const CDoubleVector &point) const
{
    return retrievePosition(point, DefaultThreshold);
}

CInstancePosition CGlobalRetriever::retrievePosition(const CVector &point) const
{
    return retrievePosition(CDoubleVector(point), DefaultThreshold);
}

CInstancePosition CGlobalRetriever::retrievePosition(const CDoubleVector &point, uint32 index, sint32 &result) const
{
    result = collectCandidates(point, false);
    // The index counts by distance and ignores the preference for interiors. With two candidates,
    // 0 and 1 succeed and 2 gives NoSurfaceThere, so a caller can count up until the result is
    // negative.
    if (result == Retrieved && index >= _Scratch.SurfaceCandidates.size())
        result = NoSurfaceThere;
    return result == Retrieved ? settleOn(_Scratch.SurfaceCandidates[index], point) : getNowhere(point);
}

/// What lies outside a door of `interior` at `point`, which is in the frame of `frameInstance`.
CInstancePosition CGlobalRetriever::retrieveOutside(const CSurfaceRef &interior, const CVec2 &point,
                                                    sint32 frameInstance, float tolerance) const
{
    const CRetrieverInstance *frame = findInstance(frameInstance);
    const CRetrieverInstance *building = findInstance(interior.RetrieverInstanceId);
    if (!frame || !building)
        return {};

    // From one frame to the other through world coordinates: x = 12 with the frame at 1000 and the
    // building at 1010 becomes 2.
    const CVector threshold = (point + CVec2(frame->getOrigin() - building->getOrigin())).toVector();
    const float height =
        getInteriorHeightNear({interior.RetrieverInstanceId, {interior.SurfaceId, threshold}}, tolerance);
    // Without this the building itself would probably be chosen again, as interiors are preferred.
    // No other query may come between this and the next line, because each one empties the list.
    _SkippedInstances.assign(1, interior.RetrieverInstanceId);
    return retrievePosition(CDoubleVector(point.toVector(height)) + CVec2(frame->getOrigin()).toVector());
}

} // namespace KVVESK
