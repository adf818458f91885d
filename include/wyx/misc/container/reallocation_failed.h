#pragma once

#include "wyx/misc/runtime/exception.h"

namespace KVMISC
{

/// An array could not get its new size, and kept its old content.
class EReallocationFailed : public Exception
{
public:
    EReallocationFailed() : Exception("Can't reallocate memory") {}
};

} // namespace KVMISC
