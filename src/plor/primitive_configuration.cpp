/*
 * Decides whether a primitive fits a configuration by comparing its properties with pairs of names
 * and values from XML. read stores the pairs in groups, and matches accepts the primitive as soon
 * as all pairs of one group hold, testing each pair with hasValue.
 */
#include "wyx/plor/primitive_configuration.h"

#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/primitive.h"
#include "wyx/plor/xml_utils.h"

#include <algorithm>

namespace KVPLOR
{
namespace
{

// Ignores case. A list property has the value if at least one of its entries equals it; an absent
// property does not have it.
bool hasValue(const IPrimitive &primitive, const std::string &name, const std::string &value)
{
    const auto isValue = [&](const std::string &text) { return KVMISC::equalsNoCase(text, value); };

    std::string text;
    if (primitive.getPropertyByName(name, text) && isValue(text))
        return true;
    const std::vector<std::string> *list = nullptr;
    return primitive.getPropertyByName(name, list) && std::any_of(list->begin(), list->end(), isValue);
}

} // namespace

// Adds its groups to those already there; a failure keeps what was read so far.
bool CPrimitiveConfiguration::read(xmlNodePtr element, const std::string &fileName, const std::string &name,
                                   CPlorConfig &config)
{
    Name = name;
    readColorAttrs(Color, element);
    for (xmlNodePtr groupElement : KVMISC::getXmlElements(element, "MATCH_GROUP"))
    {
        CMatchGroup &group = MatchGroups.emplace_back();
        for (xmlNodePtr match : KVMISC::getXmlElements(groupElement, "MATCH"))
        {
            auto &[property, value] = group.Pairs.emplace_back();
            if (!config.requireXmlProperty(property, fileName, match, "NAME"))
            {
                config.reportSyntaxError(fileName, match, "Missing match name in configuration (%s)", name.c_str());
                return false;
            }
            config.requireXmlProperty(value, fileName, match, "VALUE");
        }
    }
    return true;
}

// With the groups {a=1, b=2} and {c=3}, c=3 alone is enough but a=1 alone is not. Without groups
// nothing matches, while a group without pairs matches any primitive.
bool CPrimitiveConfiguration::matches(const IPrimitive &primitive) const
{
    const auto holds = [&](const auto &pair) { return hasValue(primitive, pair.first, pair.second); };
    return std::any_of(MatchGroups.begin(), MatchGroups.end(),
                       [&](const CMatchGroup &group)
                       { return std::all_of(group.Pairs.begin(), group.Pairs.end(), holds); });
}

} // namespace KVPLOR
