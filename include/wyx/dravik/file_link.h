#pragma once

#include "wyx/misc/container/smart_ptr.h"

namespace KVDRAVIK
{

/// A reference from one loaded file to another. It keeps its target alive, unless that would close a loop of
/// references, which could then never be freed.
template <class T>
class CFileLink
{
public:
    CFileLink() = default;
    explicit CFileLink(T *target, bool closesLoop = false) : _Target(target), _Keeper(closesLoop ? nullptr : target) {}

    T *get() const { return _Target; }

private:
    KVMISC::CWeakRefPtr<T> _Target;
    KVMISC::CCountedPtr<KVMISC::CRefCount> _Keeper;
};

} // namespace KVDRAVIK
