/*
 * Maps names to ids through the global string map and streams an id as its text, so that files do
 * not depend on the ids' values.
 */
#pragma once

#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_mapper.h"

#include <string>
#include <string_view>

namespace KV3D
{

inline KVMISC::TStringId internName(std::string_view name)
{
    return KVMISC::GlobalStringIdMap().map(name);
}

/// Files hold the empty text in place of `usualName`.
inline void serialInternedName(KVMISC::IStream &stream, KVMISC::TStringId &id, std::string_view usualName)
{
    std::string name = KVMISC::CStringIdMap::textOf(id);
    if (name == usualName)
        name.clear();
    stream.serial(name);
    // Empty text read back becomes `usualName` again; writing leaves the id unchanged.
    if (stream.isReading())
        id = internName(name.empty() ? usualName : name);
}

} // namespace KV3D
