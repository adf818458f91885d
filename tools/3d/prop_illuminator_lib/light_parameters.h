#pragma once

#include "wyx/3d/bake/instance_lighter.h"
#include "wyx/misc/config/config_file.h"

// The keys that the parameter files of the two prop lighters have in common.
namespace KV3D
{

/// Throws an Exception that names a key which is missing or out of range.
CInstanceLighter::CLightDesc readLightDesc(const KVMISC::CConfigFile &parameters);

/// Throws Exception for a search path that is not there.
void addSearchPaths(const KVMISC::CConfigFile &parameters);

} // namespace KV3D
