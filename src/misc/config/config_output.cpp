#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/stream/stream_exceptions.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/real_text.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/text/ucstring.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace KVMISC
{

namespace
{

using CVar = CConfigFile::CVar;

std::string paddedName(const CVar &variable)
{
    return formatText("%-20s", variable.Name.c_str());
}

/// Ten decimals where they give the value back, and otherwise the fewest digits that do. The file reads a number
/// without a decimal point as an integer.
std::string savedReal(double value)
{
    // The file has no word for these, but it reads a division by zero as them.
    if (std::isnan(value))
        return "0.0 / 0";
    if (std::isinf(value))
        return value > 0 ? "1.0 / 0" : "-1.0 / 0";
    const std::string decimals = toString("%.10f", value);
    const auto readsBack = [value](const std::string &text)
    {
        double back = 0;
        return text.find('.') != std::string::npos && fromString(text, back) && back == value;
    };
    if (readsBack(decimals))
        return decimals;
    return firstRealText(value, readsBack).value_or(decimals);
}

std::string savedValue(const CVar &variable, uint32 index)
{
    if (variable.Type == CVar::Int)
        return toString(variable.IntValues[index]);
    if (variable.Type == CVar::Real)
        return savedReal(variable.RealValues[index]);
    return '"' + variable.StringValues[index] + '"';
}

std::string savedEntry(const CVar &variable)
{
    if (!variable.IsArray && variable.Type == CVar::Unknown)
        return {};
    // "+=" and the setters can leave any number of values in a variable that was written without braces.
    const uint32 count = variable.size();
    if (!variable.IsArray && count == 1)
        return paddedName(variable) + " = " + savedValue(variable, 0) + ";\n";

    const auto valuesPerLine = static_cast<uint32>(std::max(variable.ValuesPerLine, 1));
    std::string entry = paddedName(variable) + " = {";
    for (uint32 index = 0; index < count; ++index)
    {
        if (index % valuesPerLine == 0)
            entry += "\n\t";
        entry += savedValue(variable, index) + (index + 1 < count ? ", " : " ");
    }
    return entry + "\n};\n";
}

/// The file has no escapes: a double quote or a line break ends a text, and a name is one word. The file is read as
/// UTF-8 only when all of it is, so a text of other bytes would change every other text that is not plain ASCII.
bool canBeSaved(const CVar &variable)
{
    const std::string &name = variable.Name;
    if (name.empty() || !isKeywordFirstChar(name.front()) || !std::ranges::all_of(name, isKeywordChar))
        return false;
    const auto readsBack = [](const std::string &text)
    { return text.find_first_of("\"\n") == text.npos && ucstring::makeFromUtf8(text).toUtf8() == text; };
    return variable.Type != CVar::String || std::ranges::all_of(variable.StringValues, readsBack);
}

std::string displayedValue(const CVar &variable, uint32 index)
{
    const char mark = variable.Type == CVar::Int ? '\'' : variable.Type == CVar::Real ? '`' : '"';
    return mark + variable.asString(static_cast<sint32>(index)) + mark;
}

/// Piece by piece, because the log cuts a long piece.
void displayVariable(const CVar &variable, CLog &log)
{
    log.displayRaw("%s%s%-20s ", variable.Callback ? "CB " : "   ", variable.FromRootFile ? "Root " : "     ",
                   variable.Name.c_str());
    if (!variable.IsArray)
    {
        log.displayRawLine("%s", variable.size() > 0 ? displayedValue(variable, 0).c_str() : "<Unknown>");
        return;
    }
    log.displayRaw("{ ");
    for (uint32 index = 0; index < variable.size(); ++index)
        log.displayRaw("%s ", displayedValue(variable, index).c_str());
    log.displayRawLine("}");
}

} // namespace

bool CConfigFile::save() const
{
    const std::string name = getFileName();
    // The last one of a name is the latest.
    std::map<std::string_view, const CVar *> firstFileValues;
    for (const CVar &kept : _FirstFileValues)
        firstFileValues[kept.Name] = &kept;

    std::string text;
    for (const CVar &variable : _Variables)
    {
        // A root file's own variables are left out, and the loaded file's value is kept of one that a root file took.
        const CVar *saved = &variable;
        if (variable.FromRootFile)
        {
            const auto kept = firstFileValues.find(variable.Name);
            if (kept == firstFileValues.end())
                continue;
            saved = kept->second;
        }
        const std::string entry = savedEntry(*saved);
        if (!entry.empty() && !canBeSaved(*saved))
        {
            kvwarning("CF: Couldn't save %s file: the variable '%s' has a name or a text that it cannot hold",
                      name.c_str(), variable.Name.c_str());
            return false;
        }
        text += entry;
    }

    try
    {
        writeWholeFile(CFile::findOnDisk(name).value_or(name), text);
        return true;
    }
    catch (const EStream &)
    {
        kvwarning("CF: Couldn't create %s file", name.c_str());
        return false;
    }
}

void CConfigFile::display() const
{
    display(*InfoLog);
}

void CConfigFile::display(CLog &log) const
{
    const int rootCount = std::max(static_cast<int>(FileNames.size()) - 1, 0);
    log.displayRawLine("Config file %s have %d variables and %d root config file:", getFileName().c_str(),
                       static_cast<int>(getVarCount()), rootCount);
    log.displayRaw("Root config files: ");
    for (int root = 1; root <= rootCount; ++root)
        log.displayRaw("%s", FileNames[root].c_str());
    log.displayRaw("\n");
    log.displayRawLine("------------------------------------------------------");
    for (const CVar &variable : _Variables)
        displayVariable(variable, log);
}

} // namespace KVMISC
