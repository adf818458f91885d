#pragma once

#include <optional>
#include <string>

namespace KVPLATFORM
{

// The user's settings: texts by section and name, kept in wyx/settings under getUserConfigDirectory(). Sections, names
// and values may hold any character. Several programs may use the store at once.

std::optional<std::string> readSetting(const std::string &section, const std::string &name);

/// False when the store cannot be written; it is then unchanged.
bool writeSetting(const std::string &section, const std::string &name, const std::string &value);

} // namespace KVPLATFORM
