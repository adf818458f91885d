#include "config_value.h"

namespace KVMISC
{

using CONFIG::CVar;

namespace
{

void requireType(const CVar &variable, CVar::VarType type)
{
    if (variable.Type != type)
        throw EBadType(variable.Name, variable.Type, type);
}

template <class T>
void setValue(CVar &variable, CVar::VarType type, std::vector<T> &list, const T &value, sint32 index)
{
    requireType(variable, type);
    const auto size = static_cast<sint32>(list.size());
    if (index < 0 || index > size)
        throw EBadSize(variable.Name, size, index);
    if (index == size)
        list.push_back(value);
    else
        list[index] = value;
    variable.FromRootFile = false;
}

template <class T>
void setValues(CVar &variable, CVar::VarType type, std::vector<T> &list, const std::vector<T> &values)
{
    requireType(variable, type);
    list = values;
    variable.FromRootFile = false;
}

void retype(CVar &variable, const CONFIG::ParseValue &value)
{
    CONFIG::resetValues(variable, CVar::Unknown);
    CONFIG::addValue(variable, value);
    variable.FromRootFile = false;
}

/// The two lists may be the same.
template <class T>
void appendValues(std::vector<T> &list, const std::vector<T> &values)
{
    const size_t count = values.size();
    for (size_t index = 0; index < count; ++index)
        list.push_back(values[index]);
}

} // namespace

sint32 CVar::asInt(sint32 index) const
{
    return CONFIG::toInt(CONFIG::valueAt(*this, index));
}

double CVar::asDouble(sint32 index) const
{
    return CONFIG::toReal(CONFIG::valueAt(*this, index));
}

float CVar::asFloat(sint32 index) const
{
    return static_cast<float>(asDouble(index));
}

std::string CVar::asString(sint32 index) const
{
    return CONFIG::toText(CONFIG::valueAt(*this, index));
}

std::vector<std::string> CVar::asStrings() const
{
    std::vector<std::string> values;
    for (uint32 index = 0; index < size(); ++index)
        values.push_back(asString(static_cast<sint32>(index)));
    return values;
}

bool CVar::asBool(sint32 index) const
{
    return Type == String ? asString(index) == "true" : asInt(index) == 1;
}

uint32 CVar::size() const
{
    switch (Type)
    {
    case Int:
        return static_cast<uint32>(IntValues.size());
    case String:
        return static_cast<uint32>(StringValues.size());
    case Real:
        return static_cast<uint32>(RealValues.size());
    default:
        return 0;
    }
}

void CVar::setAsInt(sint32 value, sint32 index)
{
    setValue(*this, Int, IntValues, value, index);
}

void CVar::setAsDouble(double value, sint32 index)
{
    setValue(*this, Real, RealValues, value, index);
}

void CVar::setAsFloat(float value, sint32 index)
{
    setAsDouble(value, index);
}

void CVar::setAsString(const std::string &value, sint32 index)
{
    setValue(*this, String, StringValues, value, index);
}

void CVar::setAsInt(const std::vector<sint32> &values)
{
    setValues(*this, Int, IntValues, values);
}

void CVar::setAsDouble(const std::vector<double> &values)
{
    setValues(*this, Real, RealValues, values);
}

void CVar::setAsFloat(const std::vector<float> &values)
{
    setAsDouble(std::vector<double>(values.begin(), values.end()));
}

void CVar::setAsString(const std::vector<std::string> &values)
{
    setValues(*this, String, StringValues, values);
}

void CVar::retypeAsInt(sint32 value)
{
    retype(*this, value);
}

void CVar::retypeAsDouble(double value)
{
    retype(*this, value);
}

void CVar::retypeAsString(const std::string &value)
{
    retype(*this, value);
}

bool CVar::operator==(const CVar &other) const
{
    if (Type != other.Type)
        return false;
    return (Type == Int && IntValues == other.IntValues) || (Type == Real && RealValues == other.RealValues) ||
           (Type == String && StringValues == other.StringValues);
}

void CVar::append(const CVar &other)
{
    if (Type != other.Type)
        return;
    if (Type == Int)
        appendValues(IntValues, other.IntValues);
    else if (Type == Real)
        appendValues(RealValues, other.RealValues);
    else if (Type == String)
        appendValues(StringValues, other.StringValues);
}

} // namespace KVMISC
