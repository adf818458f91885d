#pragma once

#include "wyx/misc/types.h"

#include <string>

namespace KV3D
{

/// Traces a scope of the particle code on the information log: "Entering" when made, "Leaving" when it goes,
/// indented by its depth. Only scopes no deeper than TraceMaxDepth are logged.
class CPSEnterLeave
{
public:
    static sint32 TraceDepth;
    static sint32 TraceMaxDepth;
    /// Added to every line; set by the code that traces.
    static std::string TraceContext;

    /// `name` is borrowed for the object's life.
    explicit CPSEnterLeave(const char *name);
    CPSEnterLeave(const CPSEnterLeave &) = delete;
    CPSEnterLeave &operator=(const CPSEnterLeave &) = delete;
    ~CPSEnterLeave();

private:
    const char *_Name;
};

} // namespace KV3D
