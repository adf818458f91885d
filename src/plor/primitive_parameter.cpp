/*
 * Works out the default values of a class parameter, either from its listed defaults or by
 * expanding its autoname, a text in which names between '$' stand for the values of other
 * parameters. getDefaultValue and expandAutoname hand the expansion to CAutonameExpander, which
 * calls itself for names whose property is missing or empty. The cost is added up in a
 * CDefaultsBudget, which a caller can pass on from one parameter to the next; going over the limit
 * throws. The combo value methods collect child names and path targets from the primitive tree.
 */
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/plor/primitive.h"
#include "wyx/plor/primitive_class.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace KVPLOR
{
namespace
{

using CParameter = CPrimitiveClass::CParameter;

/// Names that each name others twice double the text at every level, and a primitive keeps what each of its
/// parameters expands to, so a short class file could ask for an endless text: past this many characters scanned,
/// copied and names looked up for one primitive, the expansion is refused. The properties and defaults that a class
/// copies into each of its primitives count too.
constexpr size_t AutonameWorkLimit = size_t(1) << 16;

// Shared by == and <, so that the two agree. Parameters that differ only in other fields, such as
// Autoname, count as equal, and a std::set would keep just one of them.
auto comparedFields(const CParameter &parameter)
{
    return std::tie(parameter.Name, parameter.Type, parameter.Visible, parameter.Filename, parameter.ComboValues,
                    parameter.DefaultValue);
}

// `lines` must not be empty; valueOf checks this before the call.
std::string joinLines(const std::vector<std::string> &lines)
{
    std::string text = lines.front();
    for (size_t i = 1; i < lines.size(); ++i)
        text += '\n' + lines[i];
    return text;
}

class CAutonameExpander
{
public:
    CAutonameExpander(const IPrimitive &primitive, const CPrimitiveClass &primitiveClass,
                      CParameter::CDefaultsBudget *budget)
        : _Primitive(primitive), _Class(primitiveClass), _Budget(budget ? *budget : _OwnBudget)
    {
    }

    // An autoname wins over the listed defaults, of which only the first is used here.
    std::string defaultOf(const CParameter &parameter)
    {
        if (!parameter.Autoname.empty())
            return expand(parameter);
        return parameter.DefaultValue.empty() ? "" : parameter.DefaultValue.front().Name;
    }

    // A parameter met again while it is still being expanded gives an empty text, which ends
    // cycles: with a = "x$b$y", b = "[$a$]" and both properties empty, a becomes "x[]y". The mark
    // is taken off at the end, so one autoname may use the same name several times.
    std::string expand(const CParameter &parameter)
    {
        if (!_BeingExpanded.insert(&parameter).second)
            return {};
        spend(parameter, parameter.Autoname.size());

        // Text and names alternate. A last name that no '$' closes is dropped.
        std::vector<std::string> pieces;
        KVMISC::splitByString(parameter.Autoname, "$", pieces);
        std::string text;
        size_t valuesSpent = 0;
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            if (i % 2 == 0)
                text += pieces[i];
            else if (i + 1 < pieces.size())
            {
                // Counted before it is appended: a long value named many times would otherwise be copied into a
                // text of gigabytes before the text was found too long.
                const std::string value = valueOf(pieces[i]);
                spend(parameter, value.size());
                valuesSpent += value.size();
                text += value;
            }
            spend(parameter, i % 2 == 0 ? pieces[i].size() : 1);
        }
        // The values were counted when fetched, so only the literal text is added here. For
        // "b$a$_x" with "foo" as the value of property a, the sum is 6 for the autoname, 1 for
        // "b", 3 and 1 for the value and its lookup, 2 for "_x" and 3 for this line: 16.
        spend(parameter, text.size() - valuesSpent);
        _BeingExpanded.erase(&parameter);
        return text;
    }

private:
    void spend(const CParameter &parameter, size_t work)
    {
        _Budget.Spent += work;
        if (_Budget.Spent > AutonameWorkLimit)
        {
            throw KVMISC::Exception("KVPLOR : the autoname of parameter (%s) in class (%s) expands past %u characters",
                                    parameter.Name.c_str(), _Class.Name.c_str(), uint32(AutonameWorkLimit));
        }
    }

    // A name that is no parameter of the class gives an empty text, even if the primitive has such
    // a property. Otherwise a property that is not empty wins over the default. An absent property
    // stays null through both casts and so ends at the default too.
    std::string valueOf(const std::string &name)
    {
        const CParameter *parameter = _Budget.findParameter(_Class, name);
        if (!parameter)
            return {};

        const IProperty *property = nullptr;
        _Primitive.getPropertyByName(name, property);
        if (const auto *text = dynamic_cast<const CPropertyString *>(property); text && !text->Value.empty())
            return text->Value;
        if (const auto *list = dynamic_cast<const CPropertyStringArray *>(property); list && !list->Values.empty())
            return joinLines(list->Values);
        return defaultOf(*parameter);
    }

    const IPrimitive &_Primitive;
    const CPrimitiveClass &_Class;
    std::set<const CParameter *> _BeingExpanded;
    CParameter::CDefaultsBudget _OwnBudget;
    CParameter::CDefaultsBudget &_Budget;
};

} // namespace

// A total of 65536 still passes; one more throws.
void CParameter::CDefaultsBudget::spend(size_t amount, const CParameter &parameter,
                                        const CPrimitiveClass &primitiveClass)
{
    Spent += amount;
    if (Spent > AutonameWorkLimit)
    {
        throw KVMISC::Exception("KVPLOR : the defaults of class (%s) fill a primitive past %u characters, at its "
                                "parameter (%s)",
                                primitiveClass.Name.c_str(), uint32(AutonameWorkLimit), parameter.Name.c_str());
    }
}

// The map is filled at the first call and points into the class's Parameters. One budget must
// therefore serve a single class, whose parameters must stay in place while the budget is in use.
const CParameter *CParameter::CDefaultsBudget::findParameter(const CPrimitiveClass &primitiveClass,
                                                             const std::string &name)
{
    if (_ParametersByName.empty())
    {
        for (const CParameter &parameter : primitiveClass.Parameters)
            _ParametersByName.emplace(parameter.Name, &parameter);
    }
    const auto entry = _ParametersByName.find(name);
    return entry == _ParametersByName.end() ? nullptr : entry->second;
}

CParameter::CParameter(const IProperty &property, const std::string &name)
    : Name(name), Type(dynamic_cast<const CPropertyString *>(&property) ? String : StringArray)
{
}

bool CParameter::operator==(const CParameter &other) const
{
    return comparedFields(*this) == comparedFields(other);
}

bool CParameter::operator<(const CParameter &other) const
{
    return comparedFields(*this) < comparedFields(other);
}

bool CParameter::expandAutoname(std::string &result, const IPrimitive &primitive,
                                const CPrimitiveClass &primitiveClass) const
{
    // Without a budget from the caller, the count starts at 0 for this expansion.
    result = CAutonameExpander(primitive, primitiveClass, nullptr).expand(*this);
    return true;
}

bool CParameter::getDefaultValue(std::string &result, const IPrimitive &primitive,
                                 const CPrimitiveClass &primitiveClass, std::string *description,
                                 CDefaultsBudget *budget) const
{
    if (description)
        *description = Autoname.empty() ? "Default value" : "Autoname value : " + Autoname;
    result = CAutonameExpander(primitive, primitiveClass, budget).defaultOf(*this);
    return true;
}

// Without an autoname the result is the Name of each listed default. With one, the expanded text
// is cut at its line breaks, which undoes what joinLines did to a list value; an empty last entry,
// as after a closing line break, is dropped.
bool CParameter::getDefaultValue(std::vector<std::string> &result, const IPrimitive &primitive,
                                 const CPrimitiveClass &primitiveClass, CDefaultsBudget *budget) const
{
    if (Autoname.empty())
    {
        result.clear();
        for (const CDefaultValue &value : DefaultValue)
            result.push_back(value.Name);
        return true;
    }

    KVMISC::splitByString(CAutonameExpander(primitive, primitiveClass, budget).expand(*this), "\n", result);
    if (!result.empty() && result.back().empty())
        result.pop_back();
    return true;
}

// Children named b, a and b add a, b: the set sorts the names and drops repeats among all parents,
// but not those already in `result`. Children without a "name" string are passed over.
void CParameter::CComboValues::appendChildNames(std::vector<std::string> &result,
                                                const std::vector<const IPrimitive *> &parents)
{
    std::set<std::string> names;
    for (const IPrimitive *parent : parents)
    {
        for (uint32 i = 0; i < parent->getChildCount(); ++i)
        {
            const IPrimitive *child = nullptr;
            std::string name;
            if (parent->getChild(child, i) && child->getPropertyByName("name", name))
                names.insert(name);
        }
    }
    result.insert(result.end(), names.begin(), names.end());
}

// A path counts only if the starts that reach something all reach the same primitive. For two
// starts, ".." gives their parent if they are siblings and nothing if their parents differ.
void CParameter::CComboValues::resolvePrimPaths(std::vector<const IPrimitive *> &result,
                                                const std::vector<const IPrimitive *> &starts) const
{
    for (const std::string &path : PrimitivePaths)
    {
        std::set<const IPrimitive *> targets;
        for (const IPrimitive *start : starts)
        {
            if (const IPrimitive *target = start->findPrimitiveByPath(path))
                targets.insert(target);
        }
        if (targets.size() == 1)
            result.push_back(*targets.begin());
    }
}

} // namespace KVPLOR
