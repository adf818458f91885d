// Clipping and refining a compiled zone.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/zone.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <bit>

using namespace KVMISC;

namespace KV3D
{

void CZone::resetClipState()
{
    _PatchClipped.resize(getNumPatchs());
    _PatchClipped.setAll();
    _PrevPatchClipped = _PatchClipped;
}

// Both bit sets are written so that they agree: if the next clip() still finds the patch clipped,
// it sees no change and skips updateVBForClip for it.
void CZone::markPatchClipped(uint32 patch)
{
    _PatchClipped.set(static_cast<sint32>(patch));
    _PrevPatchClipped.set(static_cast<sint32>(patch));
}

void CZone::clip(const std::vector<CPlane> &pyramid)
{
    KV_TIMED_SCOPE("KVMISC_ClipZone");
    kvassert(Compiled);
    if (!Compiled)
        return;

    // One plane that has the whole box on its hidden side drops the zone. A box that lies outside
    // only by the combination of several planes passes this test and is sorted out patch by patch
    // instead.
    const auto hidesZone = [this](const CPlane &plane) { return !ZoneBB.clipBack(plane); };
    if (Patchs.empty() || std::ranges::any_of(pyramid, hidesZone))
    {
        KV_TIMED_SCOPE("KVMISC_ClipZone_Out");
        ClipResult = ClipOut;
        _PatchClipped.setAll();
    }
    else
    {
        // Planes that have the whole box on their visible side are left out here, so that
        // clipPatchs tests each sphere only against planes that the box crosses.
        std::vector<CPlane> cuttingPlanes;
        std::ranges::copy_if(pyramid, std::back_inserter(cuttingPlanes),
                             [this](const CPlane &plane) { return ZoneBB.clipFront(plane); });
        if (cuttingPlanes.empty())
        {
            KV_TIMED_SCOPE("KVMISC_ClipZone_In");
            ClipResult = ClipIn;
            _PatchClipped.clearAll();
        }
        else
        {
            KV_TIMED_SCOPE("KVMISC_ClipZone_Side");
            ClipResult = ClipSide;
            clipPatchs(cuttingPlanes);
        }
    }
    notifyClipChanges();
}

// Writes the bit of every patch, set or cleared, so nothing from the previous clip survives. One
// plane that hides the whole sphere is enough to clip a patch.
void CZone::clipPatchs(const std::vector<CPlane> &planes)
{
    for (sint32 patch = 0; patch < getNumPatchs(); ++patch)
    {
        const auto hidesPatch = [&](const CPlane &plane) { return !_PatchBSpheres[patch].clipBack(plane); };
        _PatchClipped.set(patch, std::ranges::any_of(planes, hidesPatch));
    }
}

void CZone::notifyClipChanges()
{
    const std::span<const uint32> words = _PatchClipped.getWords();
    // The XOR leaves one bit for each patch whose state differs, and clearing the lowest set bit
    // steps to the next. In word 1, changes of binary 1010 give patch 33, then 1000 gives patch
    // 35. The loop works on a copy, so updating _PrevPatchClipped inside it is harmless.
    for (uint32 word = 0; word < words.size(); ++word)
        for (uint32 changes = words[word] ^ _PrevPatchClipped.getWords()[word]; changes; changes &= changes - 1)
        {
            const sint32 patch = 32 * word + std::countr_zero(changes);
            _PrevPatchClipped.set(patch, _PatchClipped.get(patch));
            Patchs[patch].updateVBForClip(_PatchClipped.get(patch));
        }
}

void CZone::preRender(uint32 renderCount)
{
    // What is out of view takes turns.
    constexpr uint32 HiddenUpdatePeriod = 16;
    kvassert(Compiled);
    if (!Compiled)
        return;
    for (uint32 patch = 0; patch < Patchs.size(); ++patch)
    {
        // A zone that is wholly out uses one turn for all its patches, while a partly visible zone
        // spreads them over frames. With ZoneId 5, the zone that is out updates at renderCount 21,
        // as 21 % 16 is 5; in a visible zone, clipped patch 3 has turn 8 and updates at 24.
        const uint32 turn = ClipResult == ClipOut ? ZoneId : ZoneId + patch;
        if (!isPatchClipped(patch))
            Patchs[patch].preRender(_PatchBSpheres[patch]);
        else if (renderCount % HiddenUpdatePeriod == turn % HiddenUpdatePeriod)
            Patchs[patch].updateFarLevelsOnly(_PatchBSpheres[patch]);
    }
}

// The flag is read by refineAll(); preRender() does not look at it. A patch number out of range
// changes nothing.
void CZone::excludePatchFromRefineAll(uint32 patch, bool exclude)
{
    kvassert(Compiled);
    kvassertAs(patch < Patchs.size(), "patch<Patchs.size()");
    if (patch < Patchs.size())
        Patchs[patch].ExcludeFromRefineAll = exclude;
}

void CZone::refineAll()
{
    kvassert(Compiled);
    if (!Compiled)
        return;
    for (CPatch &patch : Patchs)
        if (!patch.ExcludeFromRefineAll)
            patch.refineAll();
}

void CZone::averageTesselationVertices(std::vector<const CTessFace *> *leaves, uint64 walk)
{
    kvassert(Compiled);
    if (!Compiled)
        return;
    for (CPatch &patch : Patchs)
        patch.averageTesselationVertices(leaves, walk);
}

void CZone::forceMergeAtTileLevel()
{
    // Only a compiled zone's patches have faces.
    kvassert(Compiled);
    if (!Compiled)
        return;
    for (CPatch &patch : Patchs)
        patch.forceMergeAtTileLevel();
}

void CZone::refreshTesselationGeometry(sint32 numPatch)
{
    kvassert(Compiled);
    if (!checkPatchNumber(numPatch) || !Compiled)
        return;
    Landscape->requestRefill();
    Patchs[numPatch].refreshTesselationGeometry();
}

} // namespace KV3D
