/*
 * Looks up and changes the properties that a primitive owns in a map by name, and fills in the
 * defaults of its class. Lookups by name rest on findProperty; those for a certain kind of value
 * go through findPropertyOfKind, which turns down other kinds. When a lookup by name fails, it
 * returns false and leaves the result argument alone, so a caller may set a fallback beforehand.
 * fillDefaultValues draws on the parameters of the class and charges what it adds to one budget.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/primitive.h"

#include <iterator>
#include <type_traits>
#include <utility>

namespace KVPLOR
{
namespace
{

using CParameter = CPrimitiveClass::CParameter;

/// A property in the map, with its name and its object, takes about as much as this many empty strings.
constexpr size_t PropertyObjects = 4;

// Types other than the two arrays, boolean included, are kept as a string.
std::unique_ptr<IProperty> makeEmptyProperty(const CParameter &parameter)
{
    if (parameter.Type == CParameter::StringArray || parameter.Type == CParameter::ConstStringArray)
        return std::make_unique<CPropertyStringArray>();
    return std::make_unique<CPropertyString>();
}

/// What the defaults of a parameter without an autoname copy into a primitive, each entry of a list counting as a
/// character more; an autoname counts what it expands to as it goes.
size_t copiedSize(const CParameter &parameter, bool asList)
{
    // An autoname gives 0 here because its expansion charges the same budget itself. Defaults "ab"
    // and "c" cost 2 as a text, which takes only the first, and 3 + 2 = 5 as a list.
    if (!parameter.Autoname.empty() || parameter.DefaultValue.empty())
        return 0;
    if (!asList)
        return parameter.DefaultValue.front().Name.size();
    size_t size = 0;
    for (const auto &value : parameter.DefaultValue)
        size += 1 + value.Name.size();
    return size;
}

} // namespace

IProperty *IPrimitive::findProperty(const std::string &name) const
{
    const auto entry = _PropertyMap.find(name);
    return entry == _PropertyMap.end() ? nullptr : entry->second.get();
}

// Absence is silent, while a property of another kind is logged; both give null.
template <class Kind>
Kind *IPrimitive::findPropertyOfKind(const std::string &name) const
{
    IProperty *property = findProperty(name);
    auto *typed = dynamic_cast<Kind *>(property);
    if (property && !typed)
    {
        kvwarning("KVPLOR::IPrimitive::getPropertyByName : property (%s) in not a %s.", name.c_str(),
                  std::is_same_v<Kind, CPropertyColor> ? "color" : "string");
    }
    return typed;
}

bool IPrimitive::checkPropertyPosition(uint32 position, const char *operation) const
{
    if (position < getPropertyCount())
        return true;
    kvwarning("KVPLOR::IPrimitive::%s : invalid index (index : %d, size : %d).", operation, int(position),
              int(getPropertyCount()));
    return false;
}

bool IPrimitive::getProperty(uint32 position, std::string &name, const IProperty *&result) const
{
    if (!checkPropertyPosition(position, "getProperty"))
        return false;
    // Positions follow the order of the map and are reached step by step from its start. Adding or
    // removing a property can shift the positions of others, so they should not be kept across
    // such a change.
    const auto entry = std::next(_PropertyMap.begin(), position);
    name = entry->first;
    result = entry->second.get();
    return true;
}

bool IPrimitive::getProperty(uint32 position, std::string &name, IProperty *&result)
{
    const IProperty *found = nullptr;
    // The const overload finds the name, and a second lookup by that name gives the pointer that
    // may be written through.
    return getProperty(position, name, found) && getPropertyByName(name, result);
}

bool IPrimitive::getPropertyByName(const std::string &name, const IProperty *&result) const
{
    const IProperty *property = findProperty(name);
    if (property)
        result = property;
    return property != nullptr;
}

bool IPrimitive::getPropertyByName(const std::string &name, IProperty *&result)
{
    IProperty *property = findProperty(name);
    if (property)
        result = property;
    return property != nullptr;
}

bool IPrimitive::getPropertyByName(const std::string &name, std::string &result) const
{
    const auto *property = findPropertyOfKind<CPropertyString>(name);
    if (property)
        result = property->Value;
    return property != nullptr;
}

// The pointer leads into the property itself and is valid only as long as the property exists.
// Writing through it does not touch IsDefault.
bool IPrimitive::getPropertyByName(const std::string &name, std::string *&result)
{
    auto *property = findPropertyOfKind<CPropertyString>(name);
    if (property)
        result = &property->Value;
    return property != nullptr;
}

bool IPrimitive::getPropertyByName(const std::string &name, const std::vector<std::string> *&result) const
{
    const auto *property = findPropertyOfKind<CPropertyStringArray>(name);
    if (property)
        result = &property->Values;
    return property != nullptr;
}

bool IPrimitive::getPropertyByName(const std::string &name, std::vector<std::string> *&result)
{
    auto *property = findPropertyOfKind<CPropertyStringArray>(name);
    if (property)
        result = &property->Values;
    return property != nullptr;
}

bool IPrimitive::getPropertyByName(const std::string &name, KVMISC::CRGBA &result) const
{
    const auto *property = findPropertyOfKind<CPropertyColor>(name);
    if (property)
        result = property->Value;
    return property != nullptr;
}

// Empty when there is no "name" property or when it is not a string.
std::string IPrimitive::getNameProperty() const
{
    std::string name;
    getPropertyByName("name", name);
    return name;
}

// If the name is taken, the existing property stays and try_emplace does not move from `property`,
// so the caller still owns it.
bool IPrimitive::addPropertyByName(const std::string &name, std::unique_ptr<IProperty> &&property)
{
    return _PropertyMap.try_emplace(name, std::move(property)).second;
}

bool IPrimitive::removeProperty(uint32 position)
{
    if (!checkPropertyPosition(position, "removeProperty"))
        return false;
    _PropertyMap.erase(std::next(_PropertyMap.begin(), position));
    return true;
}

bool IPrimitive::removePropertyNamed(const std::string &name)
{
    return _PropertyMap.erase(name) > 0;
}

void IPrimitive::deleteAllProperties()
{
    _PropertyMap.clear();
}

void IPrimitive::initDefaultValues(const CPlorConfig &config)
{
    fillDefaultValues(config);
}

// Returns an estimate of the bytes added, or 0 if the primitive has no class in `config`. When the
// budget throws, the properties added and filled up to then stay.
size_t IPrimitive::fillDefaultValues(const CPlorConfig &config)
{
    const CPrimitiveClass *primitiveClass = config.getClassOf(*this);
    if (!primitiveClass)
        return 0;

    // Each primitive of the class gets its own copy of all this, which the budget keeps within what a primitive
    // may hold.
    CParameter::CDefaultsBudget budget;
    size_t objects = 0;
    for (const CParameter &parameter : primitiveClass->Parameters)
    {
        if (!findProperty(parameter.Name))
        {
            // Charged before the property is made: a missing parameter called "size" costs 1 + 4 =
            // 5.
            budget.spend(1 + parameter.Name.size(), parameter, *primitiveClass);
            addPropertyByName(parameter.Name, makeEmptyProperty(parameter));
            objects += PropertyObjects;
        }
    }

    // Each missing property now exists, so `property` is not null here. Values are filled in the
    // order of the parameters: an autoname that names an earlier parameter finds its value already
    // in place, while for a later one that is still empty the expander works out the default
    // itself.
    for (const CParameter &parameter : primitiveClass->Parameters)
    {
        IProperty *property = findProperty(parameter.Name);
        auto *text = dynamic_cast<CPropertyString *>(property);
        auto *list = dynamic_cast<CPropertyStringArray *>(property);
        if (text && text->Value.empty())
        {
            budget.spend(copiedSize(parameter, false), parameter, *primitiveClass);
            // The property is still empty while its own default is worked out, since the text is
            // assigned only when the expansion is done.
            parameter.getDefaultValue(text->Value, *this, *primitiveClass, nullptr, &budget);
        }
        else if (list && list->Values.empty())
        {
            budget.spend(copiedSize(parameter, true), parameter, *primitiveClass);
            parameter.getDefaultValue(list->Values, *this, *primitiveClass, &budget);
            objects += list->Values.size();
        }
        else
            continue;
        // Reached only for a property that was empty, even if its default is empty too; one that
        // already had a value keeps its flag.
        property->IsDefault = true;
    }
    // A new string property "name" with the default "ab" gives 5 + 2 characters and 4 objects,
    // thus 7 + 4 * sizeof(std::string). Each entry of a filled list counts as one more object.
    return budget.Spent + objects * sizeof(std::string);
}

} // namespace KVPLOR
