/*
 * Takes light map file names apart at the last '_', puts them together again for another layer,
 * and matches them with tags.
 */
#include "lightmap_names.h"

#include "wyx/misc/text/string_utils.h"

#include <cstdlib>

std::string getLightmapBaseName(const std::string &name)
{
    // Without a '_', npos + 1 wraps to 0 and the result is empty.
    return name.substr(0, name.rfind('_') + 1);
}

uint8 getLightmapLayer(const std::string &name)
{
    const size_t separator = name.rfind('_');
    if (separator == std::string::npos)
        return 0;
    // The conversion stops at the dot: "wall_12.tga" gives 12, while "wall_300.tga" is above the
    // limit and gives 0.
    const long layer = std::strtol(name.c_str() + separator + 1, nullptr, 10);
    return layer >= 0 && layer <= MaxLightmapLayer ? static_cast<uint8>(layer) : 0;
}

std::string getLayerFileName(const std::string &name, uint32 layer)
{
    return getLightmapBaseName(name) + std::to_string(layer) + ".tga";
}

sint32 findTag(const std::string &name, const std::vector<std::string> &tags)
{
    sint32 best = NoTag;
    for (size_t index = 0; index < tags.size(); ++index)
    {
        const std::string &tag = tags[index];
        const bool matches = tag.size() < name.size() && KVMISC::equalsNoCase(tag, name.substr(0, tag.size()));
        if (matches && (best == NoTag || tag.size() > tags[best].size()))
            best = static_cast<sint32>(index);
    }
    return best;
}
