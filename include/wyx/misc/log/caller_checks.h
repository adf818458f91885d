#pragma once

// Checks written once, out of line, and made on behalf of many callers: the checks that the instances of a template
// share, so that no instance adds a flag, or a symbol, of its own. A report names the caller's place, and the choice
// not to report again holds for that place, its function and the expression alone: each instance of a template
// function has a name of its own, and so a flag of its own.
//
//     kvassertAt(where, condition)    an assertion reported at `where`, a std::source_location of the caller

#include <source_location>

namespace KVMISC::SITE
{

/// Reports `expression` as failed at `where`, unless the user asked that this place, function and expression report
/// no more. The flag is made the first time it fails.
[[gnu::cold]] void failAt(const std::source_location &where, const char *expression);

} // namespace KVMISC::SITE

#define kvassertAt(where, ...)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(__VA_ARGS__)) [[unlikely]]                                                                               \
            ::KVMISC::SITE::failAt((where), #__VA_ARGS__);                                                             \
    } while (false)
