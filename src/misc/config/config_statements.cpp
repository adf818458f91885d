#include "config_statements.h"

#include <utility>

namespace KVMISC::CONFIG
{

namespace
{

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

// The callback sees the new values while the configuration still holds the old ones. It may empty the
// configuration, so the variable is looked for again after it.
void CStatementRunner::replace(CVar &variable, CVar record)
{
    // The loaded file goes on holding its own statement, which a save must keep.
    if (record.FromRootFile && !variable.FromRootFile)
        _FirstFileValues.push_back(variable);
    record.Callback = variable.Callback;
    if (!record.Callback || record == variable)
    {
        variable = std::move(record);
        return;
    }
    const std::string name = record.Name;
    callBack(variable, record);
    if (CVar *current = find(name))
        *current = std::move(record);
    else
        _Variables.push_back(std::move(record));
}

// Runs a copy, since the callback may set another one in its place. It may also have emptied the configuration and
// filled it again, which the index cannot tell from a few variables added.
void CStatementRunner::callBack(const CVar &owner, CVar &changed)
{
    const uint32 clearsBefore = _ClearCount;
    const auto callback = owner.Callback;
    callback(changed);
    if (_ClearCount != clearsBefore)
        _Index.forget();
}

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
            callBack(*variable, *variable);
    }
    else
    {
        concatenate(record, *variable);
        replace(*variable, std::move(record));
    }
}

} // namespace KVMISC::CONFIG
