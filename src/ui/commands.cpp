/*
 * Quotes words for a shell or for a desktop entry's Exec line and writes such entries, whose
 * command goes in as given, so its words must be quoted beforehand.
 */
#include "wyx/ui/commands.h"

#include "wyx/misc/file/whole_file.h"

#include <filesystem>

namespace KVUI
{

// Inside single quotes only the quote itself is special to a shell, so it closes the string, adds
// an escaped quote and reopens: it's becomes 'it'\''s'.
std::string quoteForShell(std::string_view word)
{
    std::string quoted = "'";
    for (const char character : word)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

// A dollar sign gets two backslashes, of which the first unescaping leaves one for the second.
std::string quoteForDesktop(std::string_view word)
{
    // The line is unescaped twice, as a value and then as a command, so the backslash of an escape is doubled.
    std::string quoted = "\"";
    for (const char character : word)
    {
        if (character == '\\')
            quoted += R"(\\\\)";
        else if (character == '"' || character == '`' || character == '$')
            quoted += {'\\', '\\', character};
        else if (character == '\n')
            quoted += "\\n";
        else if (character == '%')
            quoted += "%%";
        else
            quoted += character;
    }
    return quoted + '"';
}

void writeDesktopEntry(const std::string &path, const std::string &name, const std::string &command,
                       const std::string &mimeType)
{
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + command + "\nNoDisplay=true\n";
    if (!mimeType.empty())
        entry += "MimeType=" + mimeType + ";\n";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    KVMISC::writeWholeFile(path, entry);
}

} // namespace KVUI
