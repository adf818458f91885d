#pragma once

#include "wyx/misc/types.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace KV3D
{

class CTransform;

/// The models that one traversal visits in a frame. The scene reserves room for all that it has, so that filling
/// the list allocates nothing.
class CModelList : public std::vector<CTransform *>
{
public:
    void reserveFor(uint32 modelCount) { reserve(std::max(std::bit_ceil(modelCount), MinCapacity)); }

private:
    static constexpr uint32 MinCapacity = 1024;
};

} // namespace KV3D
