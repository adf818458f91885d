#include "vesk/walkmesh_baker/neighbour_following.h"

#include <algorithm>
#include <vector>

namespace KVVESK
{

namespace
{

void takeAgreement(CFollowedQuantas &element, const CFollowedQuantas &a, const CFollowedQuantas &b)
{
    if (a.QuantHeight == b.QuantHeight)
        element.QuantHeight = a.QuantHeight;
    if (!a.IsValid || !b.IsValid)
        return;
    element.IsValid = true;
    if (a.IsUnderWater == b.IsUnderWater && a.WaterShape == b.WaterShape)
    {
        element.WaterShape = a.WaterShape;
        element.IsUnderWater = a.IsUnderWater;
    }
}

void follow(std::span<CFollowedQuantas> quantas, const CFollower &follower)
{
    CFollowedQuantas &element = quantas[follower.Element];
    const auto [first, second, third] = follower.Neighbours;
    takeAgreement(element, quantas[first], quantas[second]);
    takeAgreement(element, quantas[second], quantas[third]);
    takeAgreement(element, quantas[first], quantas[third]);
}

} // namespace

void followNeighbours(std::span<CFollowedQuantas> quantas, std::span<const CFollower> followers, int sweeps)
{
    // What an element takes depends on its neighbours alone, so one whose neighbours have not changed since it last
    // followed them would take the same again, and is passed over. An element that is its own neighbour counts its
    // own change at that last visit. Steps count from 1; 0 is never.
    std::vector<uint32> changedAtStep(quantas.size(), 0);
    const auto followerCount = uint32(followers.size());
    uint32 step = 0;
    for (int sweep = 0; sweep < sweeps; ++sweep)
    {
        for (const CFollower &follower : followers)
        {
            ++step;
            const uint32 lastVisit = step - followerCount;
            const auto isUnchanged = [&](uint32 neighbour) { return changedAtStep[neighbour] < lastVisit; };
            if (sweep > 0 && std::ranges::all_of(follower.Neighbours, isUnchanged))
                continue;
            const CFollowedQuantas before = quantas[follower.Element];
            follow(quantas, follower);
            if (quantas[follower.Element] != before)
                changedAtStep[follower.Element] = step;
        }
    }
}

} // namespace KVVESK
