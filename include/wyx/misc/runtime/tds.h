#pragma once

#include "wyx/platform/thread.h"

namespace KVMISC
{

/// Thread-dependent storage: one borrowed pointer for each thread, null until that thread sets it.
class CTDS
{
public:
    void *getPointer() const { return _Handle.get(); }
    void setPointer(void *pointer);

private:
    KVPLATFORM::CThreadSlot _Handle;
};

} // namespace KVMISC
