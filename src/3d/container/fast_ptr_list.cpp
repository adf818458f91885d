/*
 * Keeps elements and their nodes in two parallel arrays, where each node records its list and
 * index, so erasing needs no search. A node is in one list at most.
 */
#include "wyx/3d/container/fast_ptr_list.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

void CFastPtrListNode::unlink()
{
    if (_Owner)
        _Owner->erase(this);
    kvassertAs(!_Owner, "_Owner==NULL");
}

void CFastPtrListBase::insert(void *element, CFastPtrListNode *node)
{
    kvassert(element);
    kvassert(node);
    if (!element || !node || node->_Owner == this)
        return;

    node->unlink();
    _Elements.push_back(element);
    _Nodes.push_back(node);
    node->_Owner = this;
    node->_IndexInOwner = size() - 1;
}

void CFastPtrListBase::erase(CFastPtrListNode *node)
{
    if (node->_Owner != this)
        return;

    const uint32 index = node->_IndexInOwner;
    // The last entry fills the gap, so order is not kept; erasing the last one copies it onto
    // itself.
    _Elements[index] = _Elements.back();
    _Nodes[index] = _Nodes.back();
    _Nodes[index]->_IndexInOwner = index;
    _Elements.pop_back();
    _Nodes.pop_back();
    node->_Owner = nullptr;
}

void CFastPtrListBase::clear()
{
    for (CFastPtrListNode *node : _Nodes)
        node->_Owner = nullptr;
    _Elements.clear();
    _Nodes.clear();
}

} // namespace KV3D
