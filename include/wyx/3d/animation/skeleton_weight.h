#pragma once

#include "wyx/3d/types.h"

#include <string>
#include <vector>

namespace KV3D
{

struct CSkelWeightNode
{
    /// The channel's name.
    std::string Name;
    float Weight = 0;

    void serial(IStream &stream);
};

/// How much an animation moves each part of a skeleton.
class CSkelWeightTable
{
public:
    CSkelWeightTable() = default;
    explicit CSkelWeightTable(std::vector<CSkelWeightNode> nodes);

    uint32 getNodeCount() const { return static_cast<uint32>(_Nodes.size()); }
    const CSkelWeightNode &getNode(uint32 index) const { return _Nodes[index]; }
    float getNodeWeight(uint32 index) const { return _Nodes[index].Weight; }

    void serial(IStream &stream);

private:
    std::vector<CSkelWeightNode> _Nodes;
};

} // namespace KV3D
