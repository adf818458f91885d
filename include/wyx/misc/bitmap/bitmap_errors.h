/*
 * Fixed-message exceptions for picture reading, where a failed seek and a bad DDS header can both
 * be caught as EStream.
 */
#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/stream.h"

namespace KVMISC
{

// Derives straight from Exception, so a handler for EStream does not catch it.
struct EAllocationFailure : public Exception
{
    EAllocationFailure() : Exception("Can't allocate memory") {}
};

struct ESeekFailed : public EStream
{
    ESeekFailed() : EStream("Seek failed") {}
};

struct EDDSBadHeader : public EStream
{
    EDDSBadHeader() : EStream("Bad or unrecognized DDS file header") {}
};

} // namespace KVMISC
