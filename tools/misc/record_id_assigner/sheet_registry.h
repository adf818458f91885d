#pragma once

#include "wyx/misc/types.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace KVTOOLS
{

/// The table of sheet identifiers while it is being extended. An identifier, once given, never changes.
///
/// The stored table records its own types: each has a marker, "unknown." and its extension, with number 0.
class CSheetRegistry
{
public:
    struct CCounters
    {
        int FilesAdded = 0;
        int FilesDiscarded = 0;
        int FilesWithoutExtension = 0;
        int TypesAdded = 0;
        /// Left out because every type already stands for another extension.
        int FilesWithoutType = 0;
        /// Left out because the listing, one entry a line, cannot hold their names.
        int FilesUnlisted = 0;
    };

    /// An empty set allows every extension.
    explicit CSheetRegistry(std::set<std::string> allowedExtensions);

    /// A missing or empty file starts a new table. Throws for any other that cannot be read whole.
    void readFormId(const std::string &path);

    /// Numbers a file name, given without directory, unless it is known or unwanted. A file of a new extension is left
    /// out, with a warning, when no type is free, and so is a name that holds a line break. Throws when no identifier
    /// is left.
    void addId(const std::string &name);

    /// Names without extension stay. Nothing may be added afterwards.
    void removeUnallowedEntries();

    const std::map<uint32, std::string> &getNames() const { return _IdToName; }
    const std::map<std::string, uint8> &getTypes() const { return _ExtToType; }
    const CCounters &getCounters() const { return _Counters; }

private:
    bool isAllowed(const std::string &extension) const;
    void indexEntry(uint32 id, const std::string &name);
    void addEntry(uint32 number, uint8 type, const std::string &name);
    std::optional<uint8> findOrAddType(const std::string &extension);
    std::optional<uint8> nextFreeType() const;

    std::set<std::string> _AllowedExtensions;
    std::map<uint32, std::string> _IdToName;
    std::set<std::string> _KnownNames;
    std::map<std::string, uint8> _ExtToType;
    /// The highest number of every type that some entry carries.
    std::map<uint8, uint32> _TypeToLastId;
    CCounters _Counters;
};

} // namespace KVTOOLS
