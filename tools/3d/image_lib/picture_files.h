#pragma once

#include "wyx/misc/types.h"

#include <functional>
#include <string>

namespace KVMISC
{
class CBitmap;
class CIFile;
class IStream;
} // namespace KVMISC

// The files of the picture converters. Each function says on standard error why it failed.

/// Opens `file`, loads it and converts the picture to RGBA. Returns the depth of the file, or 0 on failure.
uint8 loadInputPicture(const std::string &path, KVMISC::CIFile &file, KVMISC::CBitmap &picture);

/// Calls `write`, which returns false when it refuses. A failure leaves an earlier file as it was.
bool saveOutputPicture(const std::string &path, const std::function<bool(KVMISC::IStream &)> &write);
