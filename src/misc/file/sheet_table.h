#pragma once

#include "wyx/misc/types.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

/// The content of "sheet_id.bin", searchable both ways. Names are kept in lower case.
class CLoadedSheets
{
public:
    struct CSheet
    {
        uint32 Id;
        const char *Name;
    };

    void assign(const std::map<uint32, std::string> &names);

    /// By ascending identifier.
    const std::vector<CSheet> &getSheets() const { return _IdToName; }

    /// The lowest of the name's identifiers.
    std::optional<uint32> findId(std::string_view lowerCaseName) const;
    /// Null for an unknown identifier.
    const char *findName(uint32 id) const;

private:
    std::vector<char> _NameStorage;
    std::vector<CSheet> _IdToName;
    std::vector<CSheet> _NameToId;
};

/// Sheets that are numbered, within their type, in order of first use.
class CRunTimeSheets
{
public:
    /// The identifier that `name` already has in any letter case, or else the next one of `type`.
    uint32 getId(const std::string &name, uint32 type);
    /// As spelled at its first use; null for an unknown identifier.
    const char *findName(uint32 id) const;

private:
    std::map<uint32, std::vector<std::string>> _DevNamesByType;
    std::map<std::string, uint32> _DevIdByName;
};

} // namespace KVMISC
