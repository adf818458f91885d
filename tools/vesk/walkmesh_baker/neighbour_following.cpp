#include "vesk/walkmesh_baker/neighbour_following.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

namespace KVVESK
{

namespace
{

// The quantas are followed as the bits of one word, field by field: the tests and the choices then need no branch,
// where each would go either way as the ground decides. The byte that no field has is kept as it was, and no test
// looks at it. A bool holds 0 or 1.

static_assert(sizeof(CFollowedQuantas) == sizeof(uint64) && std::endian::native == std::endian::little);

template <typename T>
constexpr uint64 fieldBits(size_t offset)
{
    return ((uint64(1) << 8 * sizeof(T)) - 1) << 8 * offset;
}

constexpr uint64 BandBits = fieldBits<uint8>(offsetof(CFollowedQuantas, QuantHeight));
constexpr uint64 ValidBits = fieldBits<bool>(offsetof(CFollowedQuantas, IsValid));
constexpr uint64 WaterBits = fieldBits<uint16>(offsetof(CFollowedQuantas, WaterShape)) |
                             fieldBits<bool>(offsetof(CFollowedQuantas, IsUnderWater));
constexpr uint64 FieldBits = BandBits | ValidBits | WaterBits | fieldBits<uint16>(offsetof(CFollowedQuantas, ZoneId));

uint64 bitsOf(const CFollowedQuantas &quantas)
{
    uint64 bits = 0;
    std::memcpy(&bits, &quantas, sizeof bits);
    return bits;
}

/// The element may be either of the two.
[[gnu::always_inline]] inline void takeAgreement(CFollowedQuantas &element, const CFollowedQuantas &a,
                                                 const CFollowedQuantas &b)
{
    const uint64 first = bitsOf(a);
    const uint64 second = bitsOf(b);
    const uint64 differ = first ^ second;
    // The band is taken where both agree on it; validity where both are valid, and the water then where both agree.
    uint64 taken = (differ & BandBits) == 0 ? BandBits : 0;
    if ((first & second & ValidBits) != 0)
        taken |= ValidBits | ((differ & WaterBits) == 0 ? WaterBits : 0);
    const uint64 result = (bitsOf(element) & ~taken) | (first & taken);
    std::memcpy(static_cast<void *>(&element), &result, sizeof result);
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
            // Spelt out, without a branch for each neighbour: most are passed over, after the first sweep.
            const auto [first, second, third] = follower.Neighbours;
            if (sweep > 0 && std::max({changedAtStep[first], changedAtStep[second], changedAtStep[third]}) < lastVisit)
                continue;
            const uint64 before = bitsOf(quantas[follower.Element]);
            follow(quantas, follower);
            if (((bitsOf(quantas[follower.Element]) ^ before) & FieldBits) != 0)
                changedAtStep[follower.Element] = step;
        }
    }
}

} // namespace KVVESK
