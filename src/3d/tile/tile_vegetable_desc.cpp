/*
 * Groups the vegetables of a tile by distance class and gives each class a seed equal to the
 * number of plants in the classes before it. build() fills the lists, the seeds and the empty flag
 * together, and reading from a stream restores the same three.
 */
#include "wyx/3d/tile/tile_vegetable_desc.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

namespace
{

constexpr uint32 LastClass = KV3D_VEGETABLE_BLOCK_NUMDIST - 1;

// Asserts on a class out of range, then clamps it to the last one so that the array index stays
// valid.
uint32 checkedClass(uint32 distType)
{
    kvassert(distType < KV3D_VEGETABLE_BLOCK_NUMDIST);
    return std::min(distType, LastClass);
}

} // namespace

void CTileVegetableDesc::clear()
{
    *this = {};
}

void CTileVegetableDesc::build(std::span<const CVegetable> vegetables)
{
    // The lists are emptied before the input is read, so the span must not view this object's own
    // lists.
    clear();
    for (const CVegetable &vegetable : vegetables)
        _ListByDistance[std::min(vegetable.DistanceType, LastClass)].push_back(vegetable);
    // A running sum: lists of 3, 2 and 4 plants get the seeds 0, 3 and 5. It stops before the last
    // class because it writes one entry ahead.
    for (uint32 distType = 0; distType < LastClass; ++distType)
    {
        const auto plantCount = static_cast<uint32>(_ListByDistance[distType].size());
        _SeedByDistance[distType + 1] = _SeedByDistance[distType] + plantCount;
    }
    updateEmpty();
}

const std::vector<CVegetable> &CTileVegetableDesc::getVegetableList(uint32 distType) const
{
    return _ListByDistance[checkedClass(distType)];
}

uint32 CTileVegetableDesc::getVegetableSeed(uint32 distType) const
{
    return _SeedByDistance[checkedClass(distType)];
}

void CTileVegetableDesc::registerToManager(CVegetableManager *manager)
{
    for (std::vector<CVegetable> &list : _ListByDistance)
    {
        for (CVegetable &vegetable : list)
            vegetable.registerToManager(manager);
    }
}

void CTileVegetableDesc::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    // No class count is written, so changing the number of classes changes the stream format.
    for (uint32 distType = 0; distType <= LastClass; ++distType)
        stream.serial(_ListByDistance[distType], _SeedByDistance[distType]);
    // The flag is not stored, so it has to be worked out again from the lists just read.
    if (stream.isReading())
        updateEmpty();
}

void CTileVegetableDesc::updateEmpty()
{
    _Empty = std::ranges::all_of(_ListByDistance, [](const auto &list) { return list.empty(); });
}

} // namespace KV3D
