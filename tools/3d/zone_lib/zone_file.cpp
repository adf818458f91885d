/*
 * Only after a failed open does a lookup on disk decide between an absent file and an unusable
 * one.
 */
#include "zone_file.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"

namespace KV3D
{

bool openIfPresent(KVMISC::CIFile &file, const std::string &path)
{
    if (file.open(path))
        return true;
    if (KVMISC::CFile::findOnDisk(path))
        throw KVMISC::EFileNotOpened(path);
    return false;
}

} // namespace KV3D
