// What an editor asks about a primitive through its class.

#include "wyx/plor/plor_config.h"
#include "wyx/plor/primitive.h"

#include <algorithm>

namespace KVPLOR
{
namespace
{

// The class that getClassOf assumes for a primitive without a parent, and whose children
// acceptsAsRoot checks.
constexpr const char *RootClass = "root";

bool declares(const std::vector<CPrimitiveClass::CChildDeclaration> &children, const std::string &className)
{
    return std::any_of(children.begin(), children.end(),
                       [&](const auto &child) { return child.ClassName == className; });
}

} // namespace

// The pointer leads into _PrimitiveClasses, which loadConfigFile clears, so it must not be kept
// across a load.
const CPrimitiveClass *CPlorConfig::findClass(const std::string &className) const
{
    const auto entry = _PrimitiveClasses.find(className);
    return entry == _PrimitiveClasses.end() ? nullptr : &entry->second;
}

// Null stands for two cases: the primitive has no class property, or it names a class that isn't
// configured.
const CPrimitiveClass *CPlorConfig::findNamedClass(const IPrimitive &primitive) const
{
    std::string className;
    return primitive.getPropertyByName("class", className) ? findClass(className) : nullptr;
}

const CPrimitiveClass *CPlorConfig::getClassOf(const IPrimitive &primitive) const
{
    const CPrimitiveClass *named = findNamedClass(primitive);
    // Only a primitive without a parent falls back on the root class; one further down with no
    // known class gives null.
    return named || primitive.getParentPrimitive() ? named : findClass(RootClass);
}

KVMISC::CRGBA CPlorConfig::getColorOf(const IPrimitive &primitive) const
{
    const CPrimitiveClass *named = findNamedClass(primitive);
    // The root class is not consulted here, so even a top primitive without a known class gets
    // this fixed half-transparent red.
    return named ? named->Color : KVMISC::CRGBA(128, 0, 0, 128);
}

bool CPlorConfig::linksBrothers(const IPrimitive &primitive) const
{
    const CPrimitiveClass *named = findNamedClass(primitive);
    return named && named->LinkBrothers;
}

// A link runs from a primitive to the brother after it, and the class of the first of the two
// decides. If A links and B after it doesn't, the next of A is B and the previous of B is A, but B
// has no next.
const IPrimitive *CPlorConfig::getNextLinked(const IPrimitive &primitive) const
{
    const IPrimitive *parent = primitive.getParentPrimitive();
    const IPrimitive *next = nullptr;
    uint32 index = 0;
    if (parent && parent->findChildIndex(index, &primitive) && linksBrothers(primitive))
        parent->getChild(next, index + 1);
    return next;
}

const IPrimitive *CPlorConfig::getPreviousLinked(const IPrimitive &primitive) const
{
    const IPrimitive *parent = primitive.getParentPrimitive();
    const IPrimitive *previous = nullptr;
    uint32 index = 0;
    // Without the test, index - 1 would wrap around to 4294967295 for the first child.
    if (parent && parent->findChildIndex(index, &primitive) && index > 0)
        parent->getChild(previous, index - 1);
    return previous && linksBrothers(*previous) ? previous : nullptr;
}

bool CPlorConfig::isDeclaredStaticChild(const IPrimitive &primitive) const
{
    const IPrimitive *parent = primitive.getParentPrimitive();
    const CPrimitiveClass *parentClass = parent ? getClassOf(*parent) : nullptr;
    std::string className;
    std::string name;
    if (!parentClass || !primitive.getPropertyByName("class", className) || !primitive.getPropertyByName("name", name))
        return false;

    // Name and class must both match one declaration; a child of a declared class under another
    // name is not a static one.
    return std::any_of(parentClass->StaticChildren.begin(), parentClass->StaticChildren.end(),
                       [&](const auto &child) { return child.Name == name && child.ClassName == className; });
}

bool CPlorConfig::isDeletable(const IPrimitive &primitive) const
{
    // A static child can't be deleted, whatever its own class allows. A primitive without a known
    // class can't be deleted either.
    if (isDeclaredStaticChild(primitive))
        return false;
    const CPrimitiveClass *named = findNamedClass(primitive);
    return named && named->Deletable;
}

bool CPlorConfig::acceptsAsChild(const IPrimitive &child, const IPrimitive &parent) const
{
    std::string className;
    // A child without a class is accepted only by a parent that is at the top or has no class
    // itself. className serves just as a buffer in the second query.
    if (!child.getPropertyByName("class", className))
        return !parent.getParentPrimitive() || !parent.getPropertyByName("class", className);

    const CPrimitiveClass *parentClass = getClassOf(parent);
    // A parent whose class isn't known takes any child that has a class. Static declarations don't
    // count here.
    return !parentClass || declares(parentClass->DynamicChildren, className) ||
           declares(parentClass->GeneratedChildren, className);
}

bool CPlorConfig::acceptsAsRoot(const IPrimitive &primitive) const
{
    const CPrimitiveClass *root = findClass(RootClass);
    std::string className;
    // Without a configured root class everything is accepted. Unlike acceptsAsChild, this looks
    // only at the dynamic children, not at the generated ones.
    return !root || (primitive.getPropertyByName("class", className) && declares(root->DynamicChildren, className));
}

} // namespace KVPLOR
