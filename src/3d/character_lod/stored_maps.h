/*
 * Looks up and checks the name-to-index maps that shapes, banks and the manager keep beside their
 * arrays.
 */
#pragma once

#include "wyx/misc/stream/stream.h"

#include <map>
#include <string>

namespace KV3D
{

/// -1 for an unknown name.
inline sint32 findIndexByName(const std::map<std::string, uint32> &indexByName, const std::string &name)
{
    const auto found = indexByName.find(name);
    return found == indexByName.end() ? -1 : static_cast<sint32>(found->second);
}

// An index equal to count is refused too, since it names no entry.
inline void checkIndexMap(const KVMISC::IStream &stream, const std::map<std::string, uint32> &indexByName, size_t count)
{
    for (const auto &[name, index] : indexByName)
        stream.checkData(index < count, "a name of a character LOD leads nowhere");
}

} // namespace KV3D
