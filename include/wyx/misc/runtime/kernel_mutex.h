#pragma once

#include "wyx/platform/thread.h"

#include <chrono>
#include <memory>
#include <string>

namespace KVMISC
{

constexpr std::chrono::milliseconds DeadLockDelay = std::chrono::seconds(10);

/// Takes the mutex. Reports an error when its owner ended without releasing it, and when the wait outlasts
/// `patience`, after which it goes on waiting. Only a mutex that is null or broken is not held on return.
void EnterMutex(KVPLATFORM::CRobustMutex *handle, std::chrono::milliseconds patience = DeadLockDelay);

/// Reports an error when the calling thread does not own the mutex.
void LeaveMutex(KVPLATFORM::CRobustMutex *handle);

/// A recursive lock that reports dead locks and forgotten releases.
class CUnfairMutex
{
public:
    /// The name has no effect: two objects are always two locks.
    explicit CUnfairMutex(const std::string &name = {});

    void enter() { EnterMutex(_Mutex.get()); }
    void leave() { LeaveMutex(_Mutex.get()); }

private:
    std::unique_ptr<KVPLATFORM::CRobustMutex> _Mutex;
};

/// The same, shared by name between the processes of one user.
class CNamedMutex
{
public:
    /// Opens the mutex, creating it when no process has it, without taking it.
    bool createByName(const std::string &name);

    /// False when none was open.
    bool destroy();

    void enter() { EnterMutex(_Mutex.get()); }
    void leave() { LeaveMutex(_Mutex.get()); }

private:
    std::unique_ptr<KVPLATFORM::CRobustMutex> _Mutex;
};

} // namespace KVMISC
