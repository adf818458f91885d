#pragma once

#include "wyx/misc/log/debug.h"
#include "wyx/misc/types.h"

namespace KV3D
{

/// Base of the elements of a CTessList. Both links are null outside a list.
struct CTessListNode
{
    CTessListNode *Prec = nullptr;
    CTessListNode *Next = nullptr;

    CTessListNode() = default;
    /// Membership belongs to an object, not to its value: a copy is in no list, and assignment keeps the links.
    CTessListNode(const CTessListNode &) noexcept {}
    CTessListNode &operator=(const CTessListNode &) noexcept { return *this; }
};

/// A doubly linked list, newest first, whose links live in the elements. It neither allocates nor owns them.
/// A misuse is asserted and changes nothing.
template <class T>
class CTessList
{
public:
    /// Yields pointers. The element being visited may be removed or destroyed, but not the one after it.
    class CIterator
    {
    public:
        explicit CIterator(T *node) : _Node(node), _Following(node ? next(node) : nullptr) {}

        T *operator*() const { return _Node; }
        CIterator &operator++() { return *this = CIterator(_Following); }
        bool operator==(const CIterator &other) const { return _Node == other._Node; }

    private:
        T *_Node;
        T *_Following;
    };

    T *Root = nullptr;
    sint32 Size = 0;

    static T *next(const T *node) { return static_cast<T *>(static_cast<const CTessListNode *>(node)->Next); }

    sint32 size() const { return Size; }
    bool empty() const { return !Root; }
    CIterator begin() const { return CIterator(Root); }
    CIterator end() const { return CIterator(nullptr); }

    /// Forgets the elements without touching their links, for an owner that is dropping them all.
    void clear() { *this = CTessList(); }

    /// Links `node` in as the first element.
    void append(T *node)
    {
        kvassert(node);
        if (!node)
            return;
        CTessListNode &links = *node;
        const bool unlinked = !links.Prec && Root != node;
        kvassertAs(unlinked, "node->Prec==NULL && Root!=node");
        if (!unlinked)
            return;

        links.Next = Root;
        if (links.Next)
            links.Next->Prec = &links;
        Root = node;
        ++Size;
    }

    void remove(T *node)
    {
        kvassert(node);
        if (!node)
            return;
        CTessListNode &links = *node;
        const bool linked = links.Prec || Root == node;
        kvassertAs(linked, "node->Prec!=NULL || Root==node");
        kvassertAs(Size > 0, "Size>=0");
        if (!linked || Size <= 0)
            return;

        if (links.Prec)
            links.Prec->Next = links.Next;
        else
            Root = next(node);
        if (links.Next)
            links.Next->Prec = links.Prec;
        links.Prec = links.Next = nullptr;
        --Size;
    }
};

} // namespace KV3D
