#pragma once

#include "wyx/3d/bake/terrain_illuminator.h"
#include "wyx/misc/config/config_file.h"

#include <string>
#include <vector>

namespace KV3D
{

/// The parameter file and the dependency file.
struct CIlluminatorParameters
{
    /// Kept for the continent keys, which are optional and read last.
    KVMISC::CConfigFile File;

    std::string BankName;
    bool LoadGroups = false;
    std::vector<std::string> AdditionalGroups;
    CTerrainIlluminator::CLightDesc Light;
    /// The zones whose shadows may reach this one; none without shadows.
    std::vector<std::string> Dependencies;

    /// Also adds the search paths. Throws Exception for a file or a key that is missing.
    void load(const std::string &parameterFile, const std::string &dependencyFile);
};

} // namespace KV3D
