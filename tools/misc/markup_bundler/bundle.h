#pragma once

#include <string>

// A directory is an absolute path. Each operation prints what went wrong and returns false.
namespace KVTOOLS
{

/// The bundle of a directory lies in it and bears its name.
std::string getBundlePath(const std::string &directory);

/// Writes the bundle and its index, unless they are up to date. A failure leaves the earlier bundle.
bool packBundle(const std::string &directory);

/// The members before a fault stay written.
bool unpackBundle(const std::string &directory);

} // namespace KVTOOLS
