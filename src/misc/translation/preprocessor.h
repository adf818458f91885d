#pragma once

#include "wyx/misc/text/ucstring.h"

#include <string>

namespace KVMISC
{

struct CTextFileOptions
{
    bool ForceUtf8 = false;
    /// Whether included files, like the first, are read from where the search paths find them.
    bool FileLookup = false;
    bool WarnIfMissing = false;
};

/// The text of the file at `path` with its directives carried out. The markers and messages call it `name`, and
/// included files are also sought in the directory of that name.
ucstring preprocessTextFile(const std::string &name, const std::string &path, const CTextFileOptions &options);

} // namespace KVMISC
