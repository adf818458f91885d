#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace KVMISC
{

/// The library's everyday lock. Its owner may enter it again; it is free once left as often as entered.
class CFairMutex
{
public:
    CFairMutex() = default;

    /// The name tells someone in a debugger what the lock guards.
    explicit CFairMutex(std::string name) : _Name(std::move(name)) {}

    void enter() { _Mutex.lock(); }
    void leave() { _Mutex.unlock(); }

private:
    std::string _Name = "unset mutex name";
    std::recursive_mutex _Mutex;
};

/// A one-word lock for sections of a few instructions. Its owner must not enter it again.
class CSpinMutex
{
public:
    void enter()
    {
        if (!tryEnter())
            waitAndEnter();
    }

    void leave() { _Held.store(0, std::memory_order_release); }

private:
    bool tryEnter() { return _Held.exchange(1, std::memory_order_acquire) == 0; }
    void waitAndEnter();

    std::atomic<unsigned> _Held = 0;
};

/// Holds any of the engine's mutexes until the end of the scope: `CScopedLock lock(_Mutex);`.
template <class TMutex>
class [[nodiscard]] CScopedLock
{
public:
    explicit CScopedLock(TMutex &mutex) : _Mutex(mutex) { _Mutex.enter(); }
    CScopedLock(const CScopedLock &) = delete;
    CScopedLock &operator=(const CScopedLock &) = delete;
    ~CScopedLock() { _Mutex.leave(); }

private:
    TMutex &_Mutex;
};

/// A value that can only be reached while its lock is held.
template <class T>
class CLockedValue
{
public:
    /// Holds the lock for as long as it lives.
    class CAccessor
    {
    public:
        explicit CAccessor(CLockedValue &owner) : _Lock(owner._Mutex), _Value(owner._Value) {}

        T &operator*() const { return _Value; }
        T *operator->() const { return &_Value; }

    private:
        CScopedLock<CFairMutex> _Lock;
        T &_Value;
    };

    explicit CLockedValue(std::string name = {}) : _Mutex(std::move(name)) {}

    /// `history.access()->clear();`, or keep the accessor for several steps.
    [[nodiscard]] CAccessor access() { return CAccessor(*this); }

private:
    CFairMutex _Mutex;
    T _Value{};
};

} // namespace KVMISC
