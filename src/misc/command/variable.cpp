#include "wyx/misc/command/variable.h"

namespace KVMISC
{

IVariable::IVariable(const char *category, const char *name, const char *help, const char *usage, bool readFromConfig,
                     TOnChange onChange)
    : ICommand(category, name, help, usage), _ReadFromConfig(readFromConfig), _OnChange(onChange)
{
    Kind = Variable;
}

bool IVariable::execute(const std::string &, const std::vector<std::string> &args, CLog &log, bool quiet, bool human)
{
    if (args.size() > 1)
        return false;
    if (!args.empty())
        fromString(args[0], human);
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
