#include "config_statements.h"

#include <utility>

namespace KVMISC::CONFIG
{

namespace
{

/// The callback sees the new values while the configuration still holds the old ones.
void replace(CVar &variable, CVar record)
{
    record.Callback = variable.Callback;
    if (record.Callback && record != variable)
        variable.Callback(record);
    variable = std::move(record);
}

void concatenate(CVar &front, const CVar &back)
{
    if (front.Type == CVar::Unknown)
    {
        resetValues(front, back.Type);
        front.IsArray = front.IsArray || back.IsArray;
    }
    front.append(back);
}

} // namespace

CVar *CStatementRunner::find(const std::string &name)
{
    const std::optional<size_t> position = _Index.find(name);
    return position ? &_Variables[*position] : nullptr;
}

void CStatementRunner::assign(CVar record)
{
    CVar *variable = find(record.Name);
    if (!variable)
    {
        _Variables.push_back(std::move(record));
        return;
    }

    // A record that only carries a callback has no value of the first file to protect.
    const bool hasValue = variable->Type != CVar::Unknown || variable->IsArray;
    const bool firstFileWins = record.FromRootFile && !variable->FromRootFile && hasValue;
    if (!firstFileWins || record.Name == RootFileVariable)
        replace(*variable, std::move(record));
}

void CStatementRunner::append(CVar record)
{
    CVar *variable = find(record.Name);
    if (!variable)
        _Variables.push_back(std::move(record));
    else if (variable->SetInCurrentFile)
    {
        concatenate(*variable, record);
        if (record.size() > 0 && variable->Callback)
            variable->Callback(*variable);
    }
    else
    {
        concatenate(record, *variable);
        replace(*variable, std::move(record));
    }
}

} // namespace KVMISC::CONFIG
