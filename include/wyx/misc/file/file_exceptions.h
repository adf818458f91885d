#pragma once

#include "wyx/misc/stream/stream_exceptions.h"

#include <string>

namespace KVMISC
{

/// The base of the file streams' errors.
struct EFile : EStream
{
    EFile(const std::string &fileName, const std::string &text, int errorNumber = 0);

    std::string FileName;
    /// The system's reason, or 0 when it gave none.
    int ErrorNumber;
};

struct EFileNotOpened : EFile
{
    explicit EFileNotOpened(const std::string &fileName, int errorNumber = 0);
};

struct EReadError : EFile
{
    explicit EReadError(const std::string &fileName, int errorNumber = 0);
};

struct EWriteError : EFile
{
    explicit EWriteError(const std::string &fileName, int errorNumber = 0);
};

struct EDiskFullError : EWriteError
{
    explicit EDiskFullError(const std::string &fileName);
};

struct ERenameError : EFile
{
    ERenameError(const std::string &target, const std::string &tempName, int errorNumber = 0);
};

} // namespace KVMISC
