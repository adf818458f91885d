// The stream form of properties and of what all primitives share.

#include "wyx/misc/stream/stream.h"
#include "wyx/plor/primitive.h"

#include <utility>

namespace KVPLOR
{

using KVMISC::IStream;

void CPropertyString::serial(IStream &stream)
{
    stream.serial(IsDefault, Value);
}

void CPropertyStringArray::serial(IStream &stream)
{
    stream.serial(IsDefault, Values);
}

void CPropertyColor::serial(IStream &stream)
{
    stream.serial(IsDefault, Value.R, Value.G, Value.B, Value.A);
}

void CPrimVertex::serial(IStream &stream)
{
    stream.serial(x, y, z, Selected);
}

void IPrimitive::serial(IStream &stream)
{
    serialProperties(stream);

    // The index passes through the stream in both directions, so the layout does not depend on the
    // place in the tree, but a primitive that already has a parent keeps the index it has.
    uint32 index = _IndexInParent;
    stream.serial(index);
    if (!_ParentPrimitive)
        _IndexInParent = index;

    serialChildren(stream);
}

void IPrimitive::serialProperties(IStream &stream)
{
    const uint32 count = stream.serialCount(_PropertyMap.size());
    if (!stream.isReading())
    {
        for (const auto &[name, property] : _PropertyMap)
            stream.write(name, property);
        return;
    }

    // Reading adds to the map without clearing it: a name that is already there gets the new
    // property, and of two entries with the same name the later one stays.
    for (uint32 i = 0; i < count; ++i)
    {
        std::string name;
        std::unique_ptr<IProperty> property;
        stream.serial(name, property);
        stream.checkData(property != nullptr, "a property of a primitive is null");
        _PropertyMap[name] = std::move(property);
    }
}

void IPrimitive::serialChildren(IStream &stream)
{
    if (!stream.isReading())
        return stream.serial(_ChildPrimitives);

    // The whole vector is read before the first child is inserted, and each goes in at its
    // position in the stream: the first at 0, the second at 1.
    uint32 index = 0;
    for (auto &child : stream.read<std::vector<std::unique_ptr<IPrimitive>>>())
    {
        stream.checkData(child != nullptr, "a child of a primitive is null");
        insertChildAt(std::move(child), index++);
    }
}

} // namespace KVPLOR
