#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{

struct EConfigFile : Exception
{
    EConfigFile();

protected:
    /// Sets the reason and announces it on the information log.
    void announce(std::string reason);
};

struct EBadType : EConfigFile
{
    /// The types are values of CConfigFile::CVar::VarType.
    EBadType(const std::string &varName, sint32 varType, sint32 wantedType);
};

struct EBadSize : EConfigFile
{
    EBadSize(const std::string &varName, sint32 varSize, sint32 index);
};

struct EParseError : EConfigFile
{
    EParseError(const std::string &fileName, sint32 line);
};

struct EFileNotFound : EConfigFile
{
    explicit EFileNotFound(const std::string &fileName);
};

struct EUnknownVar : EConfigFile
{
    EUnknownVar(const std::string &fileName, const std::string &varName);
};

} // namespace KVMISC
