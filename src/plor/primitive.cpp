/*
 * Keeps a tree of primitives in which a parent owns its children through unique pointers, while a
 * child holds a plain pointer back to its parent and its own position there. Insertion goes
 * through insertChildAt and the removal of one child through takeChild; both renumber the children
 * behind the changed place, so that findChildIndex can answer without a search. Paths are walked
 * over the same links, matching children by their "class" property.
 */
#include "wyx/plor/primitive.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <utility>

namespace KVPLOR
{
namespace
{

bool checkChildIndex(uint32 index, uint32 count, const char *operation)
{
    if (index >= count)
        kvwarning("KVPLOR::IPrimitive::%s : invalid index (index : %d, size %d).", operation, int(index), int(count));
    return index < count;
}

} // namespace

IPrimitive::IPrimitive(const IPrimitive &other)
    : IStreamable(other), _IndexInParent(other._IndexInParent), _CommentText(other._CommentText)
{
    for (const auto &child : other._ChildPrimitives)
        _ChildPrimitives.emplace_back(child->clone())->_ParentPrimitive = this;
    for (const auto &[name, property] : other._PropertyMap)
        _PropertyMap.emplace(name, property->clone());
}

IPrimitive &IPrimitive::operator=(const IPrimitive &other)
{
    if (this == &other)
        return *this;

    // Through a copy, because `other` may lie above or below this primitive.
    const std::unique_ptr<IPrimitive> copy = other.clone();
    // The old children end up in `copy` and die with it on return; if `other` was one of their
    // descendants, it dies with them. The parent link stays as it was, and so does the index when
    // there is a parent, since it tells the place in that parent's list.
    _ChildPrimitives.swap(copy->_ChildPrimitives);
    _PropertyMap.swap(copy->_PropertyMap);
    _CommentText.swap(copy->_CommentText);
    for (const auto &child : _ChildPrimitives)
        child->_ParentPrimitive = this;
    if (!_ParentPrimitive)
        _IndexInParent = copy->_IndexInParent;
    return *this;
}

CPrimVertex *IPrimitive::getVertices()
{
    return const_cast<CPrimVertex *>(std::as_const(*this).getVertices());
}

bool IPrimitive::getChild(const IPrimitive *&result, uint32 index) const
{
    if (!checkChildIndex(index, getChildCount(), "getChild"))
        return false;
    result = _ChildPrimitives[index].get();
    return true;
}

bool IPrimitive::getChild(IPrimitive *&result, uint32 index)
{
    if (!checkChildIndex(index, getChildCount(), "getChild"))
        return false;
    result = _ChildPrimitives[index].get();
    return true;
}

// The stored index alone proves nothing: a child of another parent may carry index 2 as well, so
// the slot is compared with the pointer. For a child that is not null, `index` is overwritten even
// when the answer is false.
bool IPrimitive::findChildIndex(uint32 &index, const IPrimitive *child) const
{
    if (!child)
        return false;
    index = child->_IndexInParent;
    return index < getChildCount() && _ChildPrimitives[index].get() == child;
}

void IPrimitive::renumberChildrenFrom(uint32 first)
{
    for (uint32 index = first; index < getChildCount(); ++index)
        _ChildPrimitives[index]->_IndexInParent = index;
}

// With three children, index 1 moves the old 1 and 2 to 2 and 3, index 3 appends, and 4 is refused
// with `child` still owned by the caller. `child` must not be null. Index and parent are set
// before the hooks run, so these see the child in its new place.
bool IPrimitive::insertChildAt(std::unique_ptr<IPrimitive> &&child, uint32 index)
{
    if (index == AtTheEnd)
        index = getChildCount();
    if (index > getChildCount())
        return false;

    IPrimitive &inserted = **_ChildPrimitives.insert(_ChildPrimitives.begin() + index, std::move(child));
    renumberChildrenFrom(index);
    inserted._ParentPrimitive = this;
    inserted.onAttachedToParent();
    inserted.propagateBranchLink();
    return true;
}

// The caller must have checked `index`.
std::unique_ptr<IPrimitive> IPrimitive::takeChild(uint32 index)
{
    std::unique_ptr<IPrimitive> child = std::move(_ChildPrimitives[index]);
    _ChildPrimitives.erase(_ChildPrimitives.begin() + index);
    renumberChildrenFrom(index);
    child->_ParentPrimitive = nullptr;
    child->_IndexInParent = 0;
    return child;
}

std::unique_ptr<IPrimitive> IPrimitive::unlinkChild(IPrimitive *child)
{
    uint32 index = 0;
    if (!findChildIndex(index, child))
    {
        kvwarning("KVPLOR::IPrimitive::unlinkChild : invalid child, can't unlink (child : %p)",
                  static_cast<void *>(child));
        return nullptr;
    }
    // The hooks come first, while the child can still reach its parent.
    child->onDetachedFromParent();
    child->propagateBranchUnlink();
    return takeChild(index);
}

bool IPrimitive::removeChild(IPrimitive *child)
{
    uint32 index = 0;
    if (findChildIndex(index, child))
        return removeChild(index);
    kvwarning("KVPLOR::IPrimitive::removeChild : invalid child, can't remove (child : %p)", static_cast<void *>(child));
    return false;
}

bool IPrimitive::removeChild(uint32 index)
{
    if (!checkChildIndex(index, getChildCount(), "removeChild"))
        return false;
    takeChild(index);
    return true;
}

void IPrimitive::deleteAllChildren()
{
    _ChildPrimitives.clear();
}

void IPrimitive::propagateBranchLink()
{
    onBranchLink();
    for (const auto &child : _ChildPrimitives)
        child->propagateBranchLink();
}

void IPrimitive::propagateBranchUnlink()
{
    onBranchUnlink();
    for (const auto &child : _ChildPrimitives)
        child->propagateBranchUnlink();
}

const IPrimitive *IPrimitive::findChildOfClass(std::string_view className) const
{
    for (const auto &child : _ChildPrimitives)
    {
        std::string childClass;
        if (child->getPropertyByName("class", childClass) && KVMISC::equalsNoCase(childClass, className))
            return child.get();
    }
    return nullptr;
}

// "//a/../b" climbs to the root, enters its first child of class a, returns to the root and enters
// b. A single leading '/' is just skipped and an empty path gives this primitive. A step above the
// root, or to a class that no child has, gives null.
const IPrimitive *IPrimitive::findPrimitiveByPath(std::string_view path) const
{
    const IPrimitive *current = this;
    if (path.starts_with("//"))
    {
        while (current->_ParentPrimitive)
            current = current->_ParentPrimitive;
    }

    while (current && !path.empty())
    {
        if (path.starts_with('/'))
            path.remove_prefix(1);
        else if (path.starts_with(".."))
        {
            current = current->_ParentPrimitive;
            path.remove_prefix(2);
        }
        else
        {
            const std::string_view component = path.substr(0, path.find('/'));
            current = current->findChildOfClass(component);
            path.remove_prefix(component.size());
        }
    }
    return current;
}

} // namespace KVPLOR
