#pragma once

#include <string>
#include <string_view>

namespace KVPLATFORM
{

using TLibraryHandle = void *;

constexpr std::string_view LibraryPrefix = "lib";
constexpr std::string_view LibraryExtension = ".so";

/// Null on failure, also when a function that the library calls cannot be found. A name without a directory is looked
/// for beside the engine's libraries and in the system's places.
TLibraryHandle openLibrary(const std::string &fileName);

/// Null when the library does not export the name.
void *findSymbol(TLibraryHandle library, const std::string &name);

bool closeLibrary(TLibraryHandle library);

/// Why the calling thread's last library operation failed. Reading it clears it.
std::string takeLibraryError();

} // namespace KVPLATFORM
