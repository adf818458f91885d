#pragma once

#include "wyx/platform/file_system.h"

#include <optional>
#include <string>
#include <string_view>

namespace KVMISC
{

struct CDiskEntry
{
    /// As spelled on disk.
    std::string Path;
    KVPLATFORM::CFileStatus Status;

    bool isDirectory() const { return Status.Type == KVPLATFORM::EFileType::Directory; }
    bool isRegular() const { return Status.Type == KVPLATFORM::EFileType::Regular; }
};

/// See CFile::findOnDisk. On failure `errno` tells why the exact name was not found. Safe on any thread.
std::optional<CDiskEntry> resolve(const std::string &name);

/// The spelling on disk of a readable regular file.
std::optional<std::string> resolveReadable(const std::string &name);

/// The spelling on disk, or else `name` itself, so that the system call that follows says what is wrong.
std::string resolveOrKeep(const std::string &name);

KVPLATFORM::CFileHandle openResolved(const std::string &name);

/// What follows the last '/' or '\\'. Unlike CFile::getFilename, it takes '@' for an ordinary character.
std::string lastComponent(const std::string &path);

/// These two take a name without directory, in which '@' is an ordinary character.
std::string extensionOf(std::string_view name);
std::string withExtension(std::string_view name, std::string_view extension);

/// The path, ".tmp" and the number. A name of the greatest length is shortened to make room.
std::string temporaryName(const std::string &path, unsigned number);

} // namespace KVMISC
