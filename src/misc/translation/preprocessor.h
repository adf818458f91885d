#pragma once

#include "wyx/misc/text/ucstring.h"

#include <string>

namespace KVMISC
{

/// The text of the file at `path` with its directives carried out. The markers and messages call it `name`, and
/// included files are also sought in the directory of that name.
ucstring preprocessTextFile(const std::string &name, const std::string &path, bool forceUtf8);

} // namespace KVMISC
