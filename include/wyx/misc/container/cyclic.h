#pragma once

#include "wyx/misc/log/debug.h"

namespace KVMISC
{

/// The iterator after `it`, the first element following the last.
template <class Iterator, class Container>
Iterator Next(Iterator it, Container &cont)
{
    kvassert(cont.size() != 0);
    return cont.size() == 0 || it + 1 == cont.end() ? Iterator(cont.begin()) : it + 1;
}

/// The iterator before `it`, the last element preceding the first.
template <class Iterator, class Container>
Iterator Prev(Iterator it, Container &cont)
{
    kvassert(cont.size() != 0);
    if (cont.size() == 0)
        return it;
    return (it == cont.begin() ? Iterator(cont.end()) : it) - 1;
}

} // namespace KVMISC
