#pragma once

#include "wyx/misc/types.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace KVVESK
{

/// Numbers objects by their address. It cannot be iterated, so no order can come from addresses.
/// Made for objects from a pool: those that lie side by side share a page of the table, and so its cache lines.
template <class T>
class CAddressMap
{
public:
    static constexpr uint32 None = 0xFFFFFFFF;

    /// None until it is assigned.
    uint32 &operator[](const T *object)
    {
        // Objects do not overlap, so no two have the same key.
        const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(object) / sizeof(T);
        if (!_LastPage || key / PageSize != _LastPageKey)
        {
            _LastPageKey = key / PageSize;
            _LastPage = &_Pages[_LastPageKey];
        }
        return _LastPage->Numbers[key % PageSize];
    }

private:
    static constexpr size_t PageSize = 4096;

    struct CPage
    {
        CPage() { Numbers.fill(None); }

        std::array<uint32, PageSize> Numbers;
    };

    std::unordered_map<std::uintptr_t, CPage> _Pages;
    CPage *_LastPage = nullptr;
    std::uintptr_t _LastPageKey = 0;
};

} // namespace KVVESK
