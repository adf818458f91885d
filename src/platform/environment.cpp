#include "wyx/platform/environment.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace KVPLATFORM
{

namespace
{

struct CAccount
{
    std::string Name;
    std::string Home;
};

CAccount getAccount()
{
    std::array<char, 16384> texts;
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, texts.data(), texts.size(), &found) != 0 || !found)
        return {};
    return {entry.pw_name, entry.pw_dir};
}

std::string withFinalSlash(const std::string &directory)
{
    return directory.ends_with('/') ? directory : directory + '/';
}

std::string getUserDirectory(const char *variable, const char *defaultBelowHome)
{
    if (const auto configured = getEnvironmentVariable(variable); configured && !configured->empty())
        return withFinalSlash(*configured);

    std::string home = getEnvironmentVariable("HOME").value_or("");
    if (home.empty())
        home = getAccount().Home;
    return home.empty() ? home : withFinalSlash(home) + defaultBelowHome;
}

} // namespace

std::optional<std::string> getEnvironmentVariable(const std::string &name)
{
    if (const char *value = std::getenv(name.c_str()))
        return value;
    return std::nullopt;
}

bool setEnvironmentVariable(const std::string &name, const std::string &value)
{
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool removeEnvironmentVariable(const std::string &name)
{
    return unsetenv(name.c_str()) == 0;
}

int getLastErrorCode()
{
    return errno;
}

std::string getErrorText(int code)
{
    return std::generic_category().message(code);
}

std::string getProgramPath()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

std::string getUserName()
{
    return getAccount().Name;
}

std::string getUserConfigDirectory()
{
    return getUserDirectory("XDG_CONFIG_HOME", ".config/");
}

std::string getUserDataDirectory()
{
    return getUserDirectory("XDG_DATA_HOME", ".local/share/");
}

} // namespace KVPLATFORM
