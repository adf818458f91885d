/*
 * Logs the entry and exit of nested scopes through a constructor and destructor sharing one static
 * depth.
 */
#include "wyx/3d/particle/system/ps_enter_leave.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

sint32 CPSEnterLeave::TraceDepth = 0;
sint32 CPSEnterLeave::TraceMaxDepth = 1;
std::string CPSEnterLeave::TraceContext;

namespace
{

std::string indented(const char *name)
{
    // Clamped because a negative depth would convert to a huge size_t.
    return std::string(size_t(CPSEnterLeave::TraceDepth > 0 ? CPSEnterLeave::TraceDepth : 0), ' ') + name;
}

} // namespace

CPSEnterLeave::CPSEnterLeave(const char *name) : _Name(name)
{
    ++TraceDepth;
    // With a maximum of 1, a scope at depth 2 is counted but not logged.
    if (TraceDepth <= TraceMaxDepth)
        kvinfo("Entering %s in %s", indented(_Name).c_str(), TraceContext.c_str());
}

CPSEnterLeave::~CPSEnterLeave()
{
    if (TraceDepth <= TraceMaxDepth)
        kvinfo("Leaving %s in %s", indented(_Name).c_str(), TraceContext.c_str());
    --TraceDepth;
}

} // namespace KV3D
