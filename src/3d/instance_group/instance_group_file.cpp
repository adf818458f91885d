/*
 * Loads an instance group from a file and turns a KVMISC exception into a null result with its
 * text in `reason`; on success `reason` stays untouched.
 */
#include "wyx/3d/instance_group/instance_group_file.h"

#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/misc/file/whole_file.h"

namespace KV3D
{

std::unique_ptr<CInstanceGroup> loadInstanceGroup(const std::string &fileName, std::string &reason)
{
    try
    {
        auto group = std::make_unique<CInstanceGroup>();
        KVMISC::readRecord(fileName, *group);
        return group;
    }
    catch (const KVMISC::Exception &error)
    {
        reason = error.what();
        return nullptr;
    }
}

} // namespace KV3D
