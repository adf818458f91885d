#pragma once

#include <string>
#include <vector>

namespace KVVESK
{

/// Each member is the key of its name. A path is joined to a name as it stands, so it ends with its separator.
struct CIndoorConfig
{
    bool Merge = true;
    bool AddToRetriever = true;
    std::string MergePath;
    std::string MergeInputPrefix;
    std::string MergeOutputPrefix;
    std::string MeshPath;
    std::string OutputPath;
    std::string OutputPrefix;
    std::vector<std::string> Meshes;
};

/// Reads the file in the working directory. Throws EConfigFile when it, or any key, is missing or wrong.
CIndoorConfig readIndoorConfig();

} // namespace KVVESK
