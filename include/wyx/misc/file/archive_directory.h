#pragma once

#include "wyx/misc/types.h"

#include <string>
#include <vector>

namespace KVPLATFORM
{
class CFileHandle;
}

namespace KVMISC
{

class IStream;

/// The table of a packed archive.
///
/// The file holds the members' bytes; a uint32 count; for each member a uint8 length, the name, a uint32 size and a
/// uint32 position; and last the uint32 position of the count.
class CArchiveDirectory
{
public:
    struct CEntry
    {
        std::string Name;
        uint32 Size = 0;
        uint32 Position = 0;
    };

    /// In file order, names as stored. Nothing says that a loaded entry lies inside the file or has a harmless name.
    const std::vector<CEntry> &getEntries() const { return _Entries; }

    /// Records a member that follows the previous one. False when the format cannot hold its name or its end.
    bool add(const std::string &name, uint64 size);

    /// Writes what follows the members' bytes.
    void save(IStream &archive) const;

    /// False, and then empty, when the table is cut or lies outside the file.
    bool load(const KVPLATFORM::CFileHandle &archive);

private:
    std::vector<CEntry> _Entries;
    uint32 _DataSize = 0;
};

} // namespace KVMISC
