#pragma once

#include <string>
#include <string_view>

// Commands written down for something else to run: the user's shell, or the desktop.
namespace KVUI
{

/// One word of a shell command, in single quotes.
std::string quoteForShell(std::string_view word);

/// One word of the command of a desktop entry.
std::string quoteForDesktop(std::string_view word);

/// Writes an entry that menus do not show, and the folders above it. `command` is made of quoteForDesktop's words and
/// of field codes. Throws when it cannot.
void writeDesktopEntry(const std::string &path, const std::string &name, const std::string &command,
                       const std::string &mimeType = {});

} // namespace KVUI
