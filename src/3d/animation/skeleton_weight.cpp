/*
 * Serialises a table of skeleton weights as a four-letter tag, a version and then the nodes, each
 * with a version of its own before its fields.
 */
#include "wyx/3d/animation/skeleton_weight.h"

#include "wyx/misc/stream/stream.h"

#include <utility>

namespace KV3D
{

void CSkelWeightNode::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Name, Weight);
}

CSkelWeightTable::CSkelWeightTable(std::vector<CSkelWeightNode> nodes) : _Nodes(std::move(nodes)) {}

void CSkelWeightTable::serial(IStream &stream)
{
    stream.serialMagicCheck(KVMISC::fourLetters("SKWT"));
    stream.serialClassVersion(0);
    stream.serial(_Nodes);
}

} // namespace KV3D
