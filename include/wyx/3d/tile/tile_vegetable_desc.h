#pragma once

#include "wyx/3d/vegetation/vegetable.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

/// The plants that grow on a tile set, by distance class. Each description has a file of its own.
class CTileVegetableDesc
{
public:
    void clear();
    /// Distance types beyond the last class go into that class.
    void build(std::span<const CVegetable> vegetables);

    bool isEmpty() const { return _Empty; }
    const std::vector<CVegetable> &getVegetableList(uint32 distType) const;
    /// Plus a plant's place in the list, a seed that no other plant of the description has.
    uint32 getVegetableSeed(uint32 distType) const;

    void registerToManager(CVegetableManager *manager);

    void serial(IStream &stream);

private:
    void updateEmpty();

    std::array<std::vector<CVegetable>, KV3D_VEGETABLE_BLOCK_NUMDIST> _ListByDistance;
    std::array<uint32, KV3D_VEGETABLE_BLOCK_NUMDIST> _SeedByDistance{};
    bool _Empty = true;
};

} // namespace KV3D
