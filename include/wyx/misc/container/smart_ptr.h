#pragma once

#include "wyx/misc/types.h"

#include <concepts>
#include <limits>
#include <string>
#include <utility>

namespace KVMISC
{

class CRefCount;

/// The record shared by all the weak pointers to one object. It lives as long as one of them does.
struct CWeakRefInfo
{
    const CRefCount *Target = nullptr; ///< Null once the object is destroyed.
    sint32 Count = 0;
    bool IsNullInfo = false;

    /// Counts one more weak pointer to `target`, which may be null, and returns the record it must hold.
    static CWeakRefInfo *acquire(const CRefCount *target);
    static void release(CWeakRefInfo *info);
};

/// The record of null weak pointers and of objects that nothing observes. Never written, so threads may share it.
inline constinit CWeakRefInfo NullWeakRefInfo{nullptr, std::numeric_limits<sint32>::max(), true};

/// Base of objects held by CCountedPtr or observed by CWeakRefPtr.
/// The counts are not atomic: an object and its pointers belong to one thread at a time.
class CRefCount
{
public:
    mutable sint32 StrongCount = 0;

private:
    // Beside the count, where it takes no room of its own.
    bool _TellsEveryDrop = false;

public:
    mutable CWeakRefInfo *WeakInfo = &NullWeakRefInfo;

    CRefCount() = default;
    /// Pointers refer to an object, not to its value: a copy starts with none, and assignment changes none.
    CRefCount(const CRefCount &) noexcept {}
    CRefCount &operator=(const CRefCount &) noexcept { return *this; }
    virtual ~CRefCount();

protected:
    /// Makes every counted pointer that lets go while others remain call `referenceDropped`.
    explicit CRefCount(bool tellsEveryDrop) : _TellsEveryDrop(tellsEveryDrop) {}

    /// Called when the last counted pointer lets go: deletes the object.
    virtual void lastReferenceDropped() const;
    /// Called when a counted pointer lets go and others remain, if the object asked for it.
    virtual void referenceDropped() const {}

private:
    template <class T>
    friend class CCountedPtr;

    void dropStrongReference() const;
};

/// Owning pointer: the last one to let go of an object deletes it.
template <class T>
class CCountedPtr
{
public:
    CCountedPtr() = default;
    CCountedPtr(T *object) : _Ptr(object)
    {
        if (_Ptr)
            ++counter(_Ptr)->StrongCount;
    }
    CCountedPtr(const CCountedPtr &other) : CCountedPtr(other._Ptr) {}
    CCountedPtr(CCountedPtr &&other) noexcept : _Ptr(std::exchange(other._Ptr, nullptr)) {}
    template <class U>
        requires std::convertible_to<U *, T *>
    CCountedPtr(const CCountedPtr<U> &other) : CCountedPtr(other.get())
    {
    }
    ~CCountedPtr() { release(); }

    /// Takes the new reference before dropping the old one, which may be all that keeps the new object alive.
    CCountedPtr &operator=(CCountedPtr other) noexcept
    {
        std::swap(_Ptr, other._Ptr);
        return *this;
    }

    void release()
    {
        if (T *object = std::exchange(_Ptr, nullptr))
            counter(object)->dropStrongReference();
    }

    T *get() const { return _Ptr; }
    operator T *() const { return _Ptr; }
    T *operator->() const { return _Ptr; }
    T &operator*() const { return *_Ptr; }

private:
    static const CRefCount *counter(const T *object) { return object; }

    T *_Ptr = nullptr;
};

/// Observing pointer: reads as null once its object is destroyed. `T` may be incomplete except where it is assigned.
template <class T>
class CWeakRefPtr
{
public:
    CWeakRefPtr() = default;
    CWeakRefPtr(T *target) : _Info(CWeakRefInfo::acquire(target)), _Cache(target) {}
    CWeakRefPtr(const CWeakRefPtr &other) : _Info(CWeakRefInfo::acquire(other._Info->Target)), _Cache(other._Cache) {}
    CWeakRefPtr(CWeakRefPtr &&other) noexcept
        : _Info(std::exchange(other._Info, &NullWeakRefInfo)), _Cache(other._Cache)
    {
    }
    ~CWeakRefPtr() { release(); }

    CWeakRefPtr &operator=(CWeakRefPtr other) noexcept
    {
        std::swap(_Info, other._Info);
        std::swap(_Cache, other._Cache);
        return *this;
    }

    void assign(T *target) { *this = target; }

    void release()
    {
        CWeakRefInfo::release(std::exchange(_Info, &NullWeakRefInfo));
        _Cache = nullptr;
    }

    /// Stops observing and deletes the object, if it still lives.
    void kill()
    {
        const CRefCount *target = _Info->Target;
        release();
        delete target;
    }

    T *get() const { return _Info->Target ? _Cache : nullptr; }
    operator T *() const { return get(); }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }

private:
    CWeakRefInfo *_Info = &NullWeakRefInfo;
    T *_Cache = nullptr;
};

/// A string that several owners share through counted pointers.
class CRefString : public CRefCount
{
public:
    std::string Text;

    explicit CRefString(std::string text = {}) : Text(std::move(text)) {}
};

} // namespace KVMISC
