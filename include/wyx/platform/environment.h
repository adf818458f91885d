#pragma once

#include <optional>
#include <string>

namespace KVPLATFORM
{

std::optional<std::string> getEnvironmentVariable(const std::string &name);

/// Changing the environment is not safe while other threads read it.
bool setEnvironmentVariable(const std::string &name, const std::string &value);
bool removeEnvironmentVariable(const std::string &name);

/// The code that the calling thread's last failed system call left.
int getLastErrorCode();
std::string getErrorText(int code);

/// The absolute path of the running executable; empty when unknown.
std::string getProgramPath();

/// The account that the process runs under; empty when it has no name.
std::string getUserName();

/// Where the user's programs keep their settings, with a final slash; empty for a user without a home.
std::string getUserConfigDirectory();

/// The same for the data that they share with the desktop.
std::string getUserDataDirectory();

} // namespace KVPLATFORM
