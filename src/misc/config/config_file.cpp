#include "wyx/misc/config/config_file.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{

std::string CConfigFile::getFileName() const
{
    return isLoaded() ? FileNames.front() : std::string();
}

const CConfigFile::CVar *CConfigFile::findVar(std::string_view name) const
{
    for (const CVar &variable : _Variables)
        if (variable.Name == name && (variable.Type != CVar::Unknown || variable.IsArray))
            return &variable;
    return nullptr;
}

const CConfigFile::CVar *CConfigFile::getVarPtr(std::string_view name) const
{
    const CVar *variable = findVar(name);
    if (!variable && std::ranges::find(_UnknownVariables, name) == _UnknownVariables.end())
        _UnknownVariables.emplace_back(name);
    return variable;
}

CConfigFile::CVar *CConfigFile::getVarPtr(std::string_view name)
{
    return const_cast<CVar *>(std::as_const(*this).getVarPtr(name));
}

const CConfigFile::CVar &CConfigFile::getVar(std::string_view name) const
{
    const CVar *variable = getVarPtr(name);
    if (!variable)
        throw EUnknownVar(getFileName(), std::string(name));
    return *variable;
}

CConfigFile::CVar &CConfigFile::getVar(std::string_view name)
{
    return const_cast<CVar &>(std::as_const(*this).getVar(name));
}

bool CConfigFile::exists(std::string_view name) const
{
    return findVar(name) != nullptr;
}

CConfigFile::CVar *CConfigFile::insertVar(const std::string &name, const CVar &record)
{
    if (CVar *existing = getVarPtr(name))
        return existing;
    CVar &variable = _Variables.emplace_back(record);
    variable.Name = name;
    variable.FromRootFile = false;
    return &variable;
}

void CConfigFile::resetVarTypes()
{
    for (CVar &variable : _Variables)
        variable.Type = CVar::Unknown;
}

void CConfigFile::setCallback(std::function<void()> callback)
{
    _Callback = std::move(callback);
    if (isLoaded())
        kvinfo("CF: Setting callback to reload the file '%s' when modified externally", getFileName().c_str());
}

void CConfigFile::setCallback(const std::string &varName, std::function<void(CVar &)> callback)
{
    const auto found = std::ranges::find(_Variables, varName, &CVar::Name);
    CVar &variable = found != _Variables.end() ? *found : _Variables.emplace_back();
    variable.Name = varName;
    variable.Callback = std::move(callback);
}

} // namespace KVMISC
