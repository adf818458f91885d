#pragma once

#include "wyx/misc/text/ucstring.h"

#include <string>

namespace KVMISC
{

/// Takes a path or the location of a member.
bool textFileOpens(const std::string &path);

/// Decodes exactly the file named. An empty file gives false and leaves `text` as it was.
bool decodeTextFile(const std::string &path, ucstring &text, bool forceUtf8);

} // namespace KVMISC
