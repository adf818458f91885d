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

std::unique_ptr<IProperty> makeEmptyProperty(const CParameter &parameter)
{
    if (parameter.Type == CParameter::StringArray || parameter.Type == CParameter::ConstStringArray)
        return std::make_unique<CPropertyStringArray>();
    return std::make_unique<CPropertyString>();
}

} // namespace

IProperty *IPrimitive::findProperty(const std::string &name) const
{
    const auto entry = _PropertyMap.find(name);
    return entry == _PropertyMap.end() ? nullptr : entry->second.get();
}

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
    const auto entry = std::next(_PropertyMap.begin(), position);
    name = entry->first;
    result = entry->second.get();
    return true;
}

bool IPrimitive::getProperty(uint32 position, std::string &name, IProperty *&result)
{
    const IProperty *found = nullptr;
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

std::string IPrimitive::getNameProperty() const
{
    std::string name;
    getPropertyByName("name", name);
    return name;
}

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
    const CPrimitiveClass *primitiveClass = config.getClassOf(*this);
    if (!primitiveClass)
        return;

    for (const CParameter &parameter : primitiveClass->Parameters)
        addPropertyByName(parameter.Name, makeEmptyProperty(parameter));

    CParameter::CAutonameBudget budget;
    for (const CParameter &parameter : primitiveClass->Parameters)
    {
        IProperty *property = findProperty(parameter.Name);
        auto *text = dynamic_cast<CPropertyString *>(property);
        auto *list = dynamic_cast<CPropertyStringArray *>(property);
        if (text && text->Value.empty())
            parameter.getDefaultValue(text->Value, *this, *primitiveClass, nullptr, &budget);
        else if (list && list->Values.empty())
            parameter.getDefaultValue(list->Values, *this, *primitiveClass, &budget);
        else
            continue;
        property->IsDefault = true;
    }
}

} // namespace KVPLOR
