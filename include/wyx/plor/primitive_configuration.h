#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/xml_types.h"

#include <string>
#include <utility>
#include <vector>

namespace KVPLOR
{

class CPlorConfig;
class IPrimitive;

/// A named, coloured filter over primitives.
class CPrimitiveConfiguration
{
public:
    struct CMatchGroup
    {
        /// A property's name, and the value that it or one of its entries must have, in any letter case.
        std::vector<std::pair<std::string, std::string>> Pairs;
    };

    /// Reads a "CONFIGURATION" element. Errors go to `config`.
    bool read(xmlNodePtr element, const std::string &fileName, const std::string &name, CPlorConfig &config);

    /// Whether all the pairs of some group hold.
    bool matches(const IPrimitive &primitive) const;

    std::string Name;
    KVMISC::CRGBA Color;
    std::vector<CMatchGroup> MatchGroups;
};

} // namespace KVPLOR
