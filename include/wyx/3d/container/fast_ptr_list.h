#pragma once

#include "wyx/misc/types.h"

#include <ranges>
#include <vector>

namespace KV3D
{

class CFastPtrListBase;

/// An element's membership of a CFastPtrList. It leaves the list when destroyed.
class CFastPtrListNode
{
public:
    CFastPtrListNode() = default;
    /// Membership belongs to an object, not to its value: a copy is in no list, and assignment changes nothing.
    CFastPtrListNode(const CFastPtrListNode &) noexcept {}
    CFastPtrListNode &operator=(const CFastPtrListNode &) noexcept { return *this; }
    ~CFastPtrListNode() { unlink(); }

    bool isLinked() const { return _Owner != nullptr; }
    void unlink();

private:
    friend class CFastPtrListBase;

    CFastPtrListBase *_Owner = nullptr;
    uint32 _IndexInOwner = 0;
};

/// The untyped part of CFastPtrList.
class CFastPtrListBase
{
public:
    CFastPtrListBase() = default;
    /// A node is in one list at most, so a copy starts empty and assignment changes nothing.
    CFastPtrListBase(const CFastPtrListBase &) noexcept {}
    CFastPtrListBase &operator=(const CFastPtrListBase &) noexcept { return *this; }
    ~CFastPtrListBase() { clear(); }

    /// The last element takes the freed place. A node of another list is ignored.
    void erase(CFastPtrListNode *node);
    void clear();

    uint32 size() const { return static_cast<uint32>(_Elements.size()); }
    bool empty() const { return _Elements.empty(); }

protected:
    void insert(void *element, CFastPtrListNode *node);

    std::vector<void *> _Elements;

private:
    std::vector<CFastPtrListNode *> _Nodes;
};

/// Borrowed pointers in no particular order, any of which enters or leaves in constant time. `T` may be incomplete.
template <class T>
class CFastPtrList : public CFastPtrListBase
{
public:
    /// Takes the node out of any other list; nothing happens when it is already here.
    void insert(T *element, CFastPtrListNode *node) { CFastPtrListBase::insert(element, node); }

    T *operator[](uint32 index) const { return cast(_Elements[index]); }

    /// For a range-for during which the list does not change.
    auto elements() const { return std::views::transform(_Elements, &cast); }

    /// Calls `visit` for each element, and stays within the list should that remove some.
    template <class Visit>
    void forEach(Visit visit) const
    {
        for (uint32 index = 0, count = size(); index < count && index < size(); ++index)
            visit(*(*this)[index]);
    }

private:
    static T *cast(void *element) { return static_cast<T *>(element); }
};

} // namespace KV3D
