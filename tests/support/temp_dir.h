#pragma once

#include "support/bytes.h"

#include <string>
#include <string_view>
#include <vector>

namespace KVTEST
{

/// A new empty folder, removed with all it holds. Names are relative to it.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir &) = delete;
    CTempDir &operator=(const CTempDir &) = delete;

    /// Absolute, without a final '/'.
    const std::string &path() const { return _Path; }
    std::string operator/(const std::string &name) const { return _Path + '/' + name; }

    /// Each makes the folders on the way and returns the full path.
    std::string write(const std::string &name, std::string_view text) const;
    std::string write(const std::string &name, const Bytes &bytes) const;
    std::string makeDir(const std::string &name) const;

    /// Each throws when the file is missing.
    std::string readText(const std::string &name) const;
    Bytes readBytes(const std::string &name) const;

    bool has(const std::string &name) const;
    void remove(const std::string &name) const;

    /// The files at any depth below `folder`, relative to it and sorted.
    std::vector<std::string> files(const std::string &folder = ".") const;

private:
    std::string _Path;
};

/// Changes the working directory for its lifetime.
class CWorkingDir
{
public:
    explicit CWorkingDir(const std::string &path);
    ~CWorkingDir();
    CWorkingDir(const CWorkingDir &) = delete;
    CWorkingDir &operator=(const CWorkingDir &) = delete;

private:
    std::string _Previous;
};

} // namespace KVTEST
