#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KVTOOLS
{

/// What follows the last '\\' or, when there is none, the last '/'.
std::string_view removeDirectory(std::string_view path);

/// Finds the file names that a file's content refers to, by their extensions.
struct CNameScanner
{
    /// In lower case, each with its dot.
    std::vector<std::string> Extensions;

    /// In any letter case.
    bool endsWithExtension(std::string_view name) const;

    /// The words of a text, or the length-prefixed strings of anything else: in lower case, without directory.
    std::set<std::string> findNames(std::string_view content) const;

private:
    std::set<std::string> scanText(std::string_view content) const;
    std::set<std::string> scanBinary(std::string_view content) const;
};

} // namespace KVTOOLS
