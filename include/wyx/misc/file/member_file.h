#pragma once

#include "wyx/misc/types.h"
#include "wyx/platform/file_system.h"

#include <memory>
#include <optional>
#include <string>

namespace KVMISC
{

/// Where the bytes of a member lie in its archive or bundle.
struct CMemberFile
{
    std::shared_ptr<const KVPLATFORM::CFileHandle> File;
    uint32 Offset = 0;
    uint32 Size = 0;
    /// Whether the member should be read whole when it is opened.
    bool CacheFileOnOpen = false;

    /// Asks the reader that the form of `location` calls for.
    static std::optional<CMemberFile> open(const std::string &location);
};

} // namespace KVMISC
