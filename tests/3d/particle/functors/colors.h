#pragma once

#include "wyx/misc/math/rgba.h"

#include <ostream>

namespace KVMISC
{

/// Lets GoogleTest print colours as their channels.
inline void PrintTo(const CRGBA &color, std::ostream *out)
{
    *out << '(' << color.toString() << ')';
}

} // namespace KVMISC
