#pragma once

namespace KV3D
{

/// A link of a circular list, or the head of one. Outside a list it points to itself.
class CListNode
{
public:
    CListNode() = default;
    CListNode(const CListNode &) = delete;
    CListNode &operator=(const CListNode &) = delete;
    ~CListNode() { unlink(); }

    /// For a head: whether its list is empty, and the first node otherwise.
    bool isAlone() const { return _Following == this; }
    CListNode *getFollowing() const { return _Following; }

    void unlink()
    {
        join(*_Preceding, *_Following);
        _Preceding = _Following = this;
    }

    /// Moves this node to the end of the list of `head`.
    void linkBefore(CListNode &head)
    {
        unlink();
        join(*head._Preceding, *this);
        join(*this, head);
    }

    /// Moves the nodes of the list of `other` to the end of this head's list.
    void appendList(CListNode &other)
    {
        if (other.isAlone())
            return;
        join(*_Preceding, *other._Following);
        join(*other._Preceding, *this);
        other._Preceding = other._Following = &other;
    }

    /// Takes every node out of this head's list.
    void unlinkAll()
    {
        while (!isAlone())
            _Following->unlink();
    }

    /// Empties this head's list without visiting its nodes, which go on pointing at it: only for nodes that are freed
    /// together, without their destructors.
    void abandonAll() { _Preceding = _Following = this; }

private:
    static void join(CListNode &first, CListNode &second)
    {
        first._Following = &second;
        second._Preceding = &first;
    }

    CListNode *_Preceding = this;
    CListNode *_Following = this;
};

} // namespace KV3D
