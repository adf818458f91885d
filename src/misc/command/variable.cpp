#include "wyx/misc/command/variable.h"

#include <utility>

namespace KVMISC
{

IVariable::IVariable(const char *category, const char *name, const char *help, const char *usage, bool readFromConfig,
                     TOnChange onChange)
    : ICommand(category, name, help, usage), _ReadFromConfig(readFromConfig), _OnChange(onChange)
{
    Kind = Variable;
}

IVariable::~IVariable()
{
    for (CSetting *setting = _Setting; setting; setting = setting->Outer)
        setting->Destroyed = true;
}

bool IVariable::execute(const std::string &, const std::vector<std::string> &args, CLog &log, bool quiet, bool human)
{
    if (args.size() > 1)
        return false;
    if (!args.empty())
    {
        CSetting setting{std::exchange(_Setting, &setting)};
        try
        {
            fromString(args[0], human);
        }
        catch (...)
        {
            if (!setting.Destroyed)
                _Setting = setting.Outer;
            throw;
        }
        if (setting.Destroyed)
            return true;
        _Setting = setting.Outer;
    }
    displayValue(toString(human), log, quiet);
    return true;
}

void IVariable::notifyChange()
{
    if (_OnChange)
        _OnChange(*this);
}

void IVariable::displayValue(const std::string &value, CLog &log, bool quiet) const
{
    if (quiet)
        log.displayLine("%s", value.c_str());
    else
        log.displayLine("Variable %s = %s", getName().c_str(), value.c_str());
}

void IVariable::displayInPieces(const std::string &text, CLog &log)
{
    constexpr size_t PieceLength = 80;
    for (size_t start = 0; start < text.size(); start += PieceLength)
        log.displayLine("%s", text.substr(start, PieceLength).c_str());
}

} // namespace KVMISC
