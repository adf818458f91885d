#include "wyx/platform/settings.h"

#include "wyx/platform/environment.h"
#include "wyx/platform/file_system.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace KVPLATFORM
{

namespace
{

// Each line of the store is section, name and value, escaped and separated by tabs.

/// From the escaped section and name to the escaped value.
using TSettings = std::map<std::string, std::string>;

constexpr std::string_view SpecialCharacters = "\\\t\n\r";
constexpr std::string_view EscapeLetters = "\\tnr";

std::string escape(std::string_view text)
{
    std::string escaped;
    for (const char character : text)
    {
        if (const std::size_t special = SpecialCharacters.find(character); special != std::string_view::npos)
            escaped += {'\\', EscapeLetters[special]};
        else
            escaped += character;
    }
    return escaped;
}

std::string unescape(std::string_view escaped)
{
    std::string text;
    for (std::size_t position = 0; position < escaped.size(); ++position)
    {
        const bool introduces = escaped[position] == '\\' && position + 1 < escaped.size();
        const std::size_t special = introduces ? EscapeLetters.find(escaped[position + 1]) : std::string_view::npos;
        if (special == std::string_view::npos)
        {
            text += escaped[position];
            continue;
        }
        text += SpecialCharacters[special];
        ++position;
    }
    return text;
}

std::string makeKey(const std::string &section, const std::string &name)
{
    return escape(section) + '\t' + escape(name);
}

std::optional<std::filesystem::path> getStorePath()
{
    const std::string directory = getUserConfigDirectory();
    if (directory.empty())
        return std::nullopt;
    return directory + "wyx/settings";
}

/// A store that does not exist is empty; one that cannot be read gives nothing.
std::optional<TSettings> load(const std::filesystem::path &path)
{
    std::ifstream file(path);
    std::error_code error;
    if (!file && (std::filesystem::exists(path, error) || error))
        return std::nullopt;

    TSettings settings;
    for (std::string line; std::getline(file, line);)
    {
        if (line.ends_with('\r'))
            line.pop_back();
        if (const std::size_t separator = line.rfind('\t'); separator != std::string::npos)
            settings[line.substr(0, separator)] = line.substr(separator + 1);
    }
    return file.bad() ? std::nullopt : std::optional(settings);
}

bool save(const std::filesystem::path &path, const TSettings &settings)
{
    // The store that a link names is the one replaced, so that the link stays, and it keeps its permissions.
    const std::filesystem::path target = followLinks(path.string());
    const std::filesystem::path temporary = target.string() + ".tmp";
    std::ofstream file(temporary);
    std::error_code error;
    if (const auto earlier = std::filesystem::status(target, error); std::filesystem::exists(earlier))
        std::filesystem::permissions(temporary, earlier.permissions() & std::filesystem::perms::all, error);
    for (const auto &[key, value] : settings)
        file << key << '\t' << value << '\n';
    file.close();

    if (file)
        std::filesystem::rename(temporary, target, error);
    if (file && !error)
        return true;
    std::filesystem::remove(temporary, error);
    return false;
}

/// Keeps other writers out between reading the store and replacing it.
class CDirectoryLock
{
public:
    explicit CDirectoryLock(const std::filesystem::path &directory)
        : _Directory(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // Some network file systems have no locks; the store still works there for one writer at a time.
        if (_Directory >= 0)
            flock(_Directory, LOCK_EX);
    }

    CDirectoryLock(const CDirectoryLock &) = delete;
    CDirectoryLock &operator=(const CDirectoryLock &) = delete;

    ~CDirectoryLock()
    {
        if (_Directory >= 0)
            close(_Directory);
    }

private:
    int _Directory;
};

} // namespace

std::optional<std::string> readSetting(const std::string &section, const std::string &name)
{
    const auto path = getStorePath();
    const auto settings = path ? load(*path) : std::nullopt;
    if (!settings)
        return std::nullopt;

    const auto found = settings->find(makeKey(section, name));
    if (found == settings->end())
        return std::nullopt;
    return unescape(found->second);
}

bool writeSetting(const std::string &section, const std::string &name, const std::string &value)
{
    const auto path = getStorePath();
    if (!path)
        return false;
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error)
        return false;

    const CDirectoryLock lock(path->parent_path());
    auto settings = load(*path);
    if (!settings)
        return false;
    (*settings)[makeKey(section, name)] = escape(value);
    return save(*path, *settings);
}

} // namespace KVPLATFORM
