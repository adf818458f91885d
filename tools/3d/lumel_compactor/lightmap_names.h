#pragma once

#include "wyx/misc/types.h"

#include <string>
#include <vector>

// The layers of the light map "wall_" are the files "wall_0.tga", "wall_1.tga" and so on.

inline constexpr uint32 MaxLightmapLayer = 255;
inline constexpr sint32 NoTag = -1;

/// Up to and including the last '_'; empty without one.
std::string getLightmapBaseName(const std::string &name);
/// 0 when the name has no usable number.
uint8 getLightmapLayer(const std::string &name);
/// That layer of the light map to which `name` belongs.
std::string getLayerFileName(const std::string &name, uint32 layer);

/// The longest tag that begins the name without being all of it, whatever the case; the first of equal ones.
sint32 findTag(const std::string &name, const std::vector<std::string> &tags);
