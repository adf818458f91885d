#pragma once

#include "wyx/misc/log/debug.h"

#include <source_location>

/// An assertion that reports at `where`, the caller's place, rather than at its own: one site, and one ignore flag,
/// for every caller of an out-of-line check.
#define REPORT_AT(where, ...)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(__VA_ARGS__)) [[unlikely]]                                                                               \
        {                                                                                                              \
            static bool kvIgnoreNextTime = false;                                                                      \
            ::KVMISC::SITE::fail(kvIgnoreNextTime, int((where).line()), (where).file_name(), (where).function_name(),  \
                                 #__VA_ARGS__);                                                                        \
        }                                                                                                              \
    } while (false)
