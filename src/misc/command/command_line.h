#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

struct TParsedCommand
{
    std::string Name;
    std::string RawText;
    std::vector<std::string> Args;
};

struct CParsedLine
{
    std::vector<TParsedCommand> Commands;
    std::string Error; ///< Empty unless the line is malformed.
};

/// After the name of one of `rawCommands`, the rest of the line is only split at blanks.
CParsedLine parseCommandLine(std::string_view line, const std::set<std::string> &rawCommands);

} // namespace KVMISC
