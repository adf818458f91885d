#include "wyx/misc/config/config_errors.h"

#include "wyx/misc/config/config_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <utility>

namespace KVMISC
{

namespace
{

const char *typeName(sint32 type)
{
    switch (type)
    {
    case CConfigFile::CVar::Int:
        return "Integer";
    case CConfigFile::CVar::String:
        return "String";
    case CConfigFile::CVar::Real:
        return "Float";
    default:
        return "Unknown";
    }
}

} // namespace

EConfigFile::EConfigFile()
{
    _Reason = "Unknown Config File Exception";
}

void EConfigFile::announce(std::string reason)
{
    _Reason = std::move(reason);
    kvinfo("CF: Exception will be launched: %s", _Reason.c_str());
}

EBadType::EBadType(const std::string &varName, sint32 varType, sint32 wantedType)
{
    announce(toString("Bad variable type, variable \"%s\" is a %s and not a %s", varName.c_str(), typeName(varType),
                      typeName(wantedType)));
}

EBadSize::EBadSize(const std::string &varName, sint32 varSize, sint32 index)
{
    announce(toString("Trying to access to the index %d but the variable \"%s\" size is %d", index, varName.c_str(),
                      varSize));
}

EParseError::EParseError(const std::string &fileName, sint32 line)
{
    announce(toString("Parse error on the \"%s\" file, line %d", fileName.c_str(), line));
}

EFileNotFound::EFileNotFound(const std::string &fileName)
{
    _Reason = toString("File \"%s\" not found", fileName.c_str());
}

EUnknownVar::EUnknownVar(const std::string &fileName, const std::string &varName)
{
    announce(toString("variable \"%s\" not found in file \"%s\"", varName.c_str(), fileName.c_str()));
}

} // namespace KVMISC
