#pragma once

#include "wyx/misc/log/log.h"

#include <initializer_list>
#include <string>

namespace KVMISC
{

enum class THeaderPart
{
    Date,
    Type,
    Thread,       ///< Five columns.
    NarrowThread, ///< Four columns.
    Process,
    File,
    Line,
    Function
};

/// Those of `parts` that `info` holds, a blank between them and `separator` after them; empty when it holds none.
std::string formatLineHeader(const CDisplayInfo &info, std::initializer_list<THeaderPart> parts,
                             const char *separator = " : ");

} // namespace KVMISC
