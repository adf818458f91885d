#pragma once

#include "wyx/misc/log/debug.h"

#include <memory>
#include <set>

namespace KV3D
{

/// The user objects of one kind that a user object made for its callers. It owns them, and deletes one only when it
/// holds it, so that a stale or foreign pointer handed back is reported in place of being freed twice.
template <class T>
class CPtrSet
{
public:
    CPtrSet() = default;
    CPtrSet(const CPtrSet &) = delete;
    CPtrSet &operator=(const CPtrSet &) = delete;
    ~CPtrSet() { clear(); }

    /// The set owns `object` from now on.
    T *insert(T *object)
    {
        _Objects.insert(object);
        return object;
    }

    /// Null does nothing: callers pass the result of a cast that failed. A pointer the set does not hold is reported
    /// with `message`, a fixed text, and nothing is deleted.
    void erase(T *object, const char *message)
    {
        if (!object)
            return;
        const auto position = _Objects.find(object);
        if (position == _Objects.end())
        {
            kverror("%s", message);
            return;
        }
        _Objects.erase(position);
        delete object;
    }

    /// The held object whose face of type TFace is `face`. `face` itself is never read: a caller may hand back a
    /// pointer whose object is gone.
    template <class TFace>
    T *findByFace(const TFace *face) const
    {
        for (T *object : _Objects)
            if (dynamic_cast<const TFace *>(object) == face)
                return object;
        return nullptr;
    }

    /// `erase` of the object whose face is `face`; null does nothing, and a face of no held object is reported.
    template <class TFace>
    void eraseByFace(const TFace *face, const char *message)
    {
        if (!face)
            return;
        if (T *object = findByFace(face))
            erase(object, message);
        else
            kverror("%s", message);
    }

    bool contains(const T *object) const { return _Objects.contains(const_cast<T *>(object)); }
    size_t size() const { return _Objects.size(); }
    bool empty() const { return _Objects.empty(); }
    auto begin() const { return _Objects.begin(); }
    auto end() const { return _Objects.end(); }

    /// Deletes every object, each once out of the set. An object's destructor may read the set, not change it.
    void clear()
    {
        while (!_Objects.empty())
        {
            T *object = *_Objects.begin();
            _Objects.erase(_Objects.begin());
            delete object;
        }
    }

private:
    std::set<T *> _Objects;
};

} // namespace KV3D
