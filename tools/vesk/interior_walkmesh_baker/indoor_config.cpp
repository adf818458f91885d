/*
 * Copies the baker's settings out of its configuration file into a plain structure, so that
 * nothing refers to the file object afterwards.
 */
#include "vesk/interior_walkmesh_baker/indoor_config.h"

#include "wyx/misc/config/config_file.h"

namespace KVVESK
{

CIndoorConfig readIndoorConfig()
{
    KVMISC::CConfigFile file;
    file.load("interior_walkmesh_baker.cfg");

    // The switches are integers in the file, and anything but 0 turns them on: both 1 and 2 give
    // true.
    CIndoorConfig config{.Merge = file.getVar("Merge").asInt() != 0,
                         .AddToRetriever = file.getVar("AddToRetriever").asInt() != 0,
                         .MergePath = file.getVar("MergePath").asString(),
                         .MergeInputPrefix = file.getVar("MergeInputPrefix").asString(),
                         .MergeOutputPrefix = file.getVar("MergeOutputPrefix").asString(),
                         .MeshPath = file.getVar("MeshPath").asString(),
                         .OutputPath = file.getVar("OutputPath").asString(),
                         .OutputPrefix = file.getVar("OutputPrefix").asString()};

    // The list is copied in file order, and an empty one gives no meshes.
    const KVMISC::CConfigFile::CVar &meshes = file.getVar("Meshes");
    for (uint32 i = 0; i < meshes.size(); ++i)
        config.Meshes.push_back(meshes.asString(sint32(i)));
    return config;
}

} // namespace KVVESK
