#pragma once

#include <mutex>

namespace KVMISC
{

/// Guards the making of the context, the logs and the singletons. Each may need the others on first use, so separate
/// locks would be taken in either order.
std::recursive_mutex &getStartUpMutex();

} // namespace KVMISC
