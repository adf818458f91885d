/*
 * Locks and unlocks a CRobustMutex through a handle that may be null, and reports failures with
 * kverror. The two mutex classes supply the handle, one by creating it and the other by opening it
 * by name.
 */
#include "wyx/misc/runtime/kernel_mutex.h"

#include "wyx/misc/log/debug.h"

#include <cerrno>
#include <utility>

namespace KVMISC
{

using KVPLATFORM::CRobustMutex;

void EnterMutex(CRobustMutex *handle, std::chrono::milliseconds patience)
{
    using enum CRobustMutex::TLockResult;

    CRobustMutex::TLockResult result = handle ? handle->lock(patience) : Failed;
    if (result == TimedOut)
        kverror("Dead lock in a mutex (or more that 10s for the critical section");
    // A timeout is reported once, before this loop, which then keeps trying without limit. A null
    // handle yields Failed and never gets here.
    while (result == TimedOut)
        result = handle->lock(DeadLockDelay);

    if (result == Abandoned)
        kverror("A thread forgot to release the mutex");
    else if (result == Failed)
        kverror("EnterMutex failed");
}

void LeaveMutex(CRobustMutex *handle)
{
    if (const int error = handle ? handle->unlock() : EINVAL)
        kverror("error while releasing the mutex (0x%x %d), %p", error, error, static_cast<void *>(handle));
}

CUnfairMutex::CUnfairMutex(const std::string &) : _Mutex(CRobustMutex::create())
{
    kvassertAs(_Mutex, "_Mutex != NULL");
}

bool CNamedMutex::createByName(const std::string &name)
{
    _Mutex = CRobustMutex::open(name);
    return _Mutex != nullptr;
}

bool CNamedMutex::destroy()
{
    // Forgets the handle and tells whether there was one, so a second call returns false.
    return std::exchange(_Mutex, nullptr) != nullptr;
}

} // namespace KVMISC
