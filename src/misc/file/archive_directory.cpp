#include "wyx/misc/file/archive_directory.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/platform/file_system.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace KVMISC
{

namespace
{

constexpr std::size_t MaxNameLength = std::numeric_limits<uint8>::max();
constexpr std::size_t EntrySizeWithoutName = sizeof(uint8) + 2 * sizeof(uint32);

uint32 wordAt(std::string_view bytes, std::size_t offset)
{
    uint32 word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

/// Takes the entry at the front of `table` off it.
std::optional<CArchiveDirectory::CEntry> takeEntry(std::string_view &table)
{
    const std::size_t length = table.empty() ? 0 : static_cast<uint8>(table.front());
    if (length == 0 || table.size() < length + EntrySizeWithoutName)
        return std::nullopt;

    CArchiveDirectory::CEntry entry{std::string(table.substr(1, length)), wordAt(table, 1 + length),
                                    wordAt(table, 1 + length + sizeof(uint32))};
    table.remove_prefix(length + EntrySizeWithoutName);
    return entry;
}

} // namespace

bool CArchiveDirectory::add(const std::string &name, uint64 size)
{
    if (name.empty() || name.size() > MaxNameLength || size > std::numeric_limits<uint32>::max() - _DataSize)
        return false;

    _Entries.push_back({name, static_cast<uint32>(size), _DataSize});
    _DataSize += static_cast<uint32>(size);
    return true;
}

void CArchiveDirectory::save(IStream &archive) const
{
    auto count = static_cast<uint32>(_Entries.size());
    archive.serial(count);
    for (CEntry entry : _Entries)
    {
        auto length = static_cast<uint8>(entry.Name.size());
        archive.serial(length);
        archive.serialBuffer(reinterpret_cast<uint8 *>(entry.Name.data()), length);
        archive.serial(entry.Size, entry.Position);
    }
    uint32 tablePosition = _DataSize;
    archive.serial(tablePosition);
}

bool CArchiveDirectory::load(const KVPLATFORM::CFileHandle &archive)
{
    *this = {};
    const uint64 fileSize = CFile::getFileSize(archive);
    uint32 tablePosition = 0;
    uint32 count = 0;
    if (fileSize < sizeof(uint32) || !archive.readAt(fileSize - sizeof(uint32), &tablePosition, sizeof(uint32)) ||
        !archive.readAt(tablePosition, &count, sizeof(uint32)))
        return false;

    const uint64 entriesPosition = uint64{tablePosition} + sizeof(uint32);
    const uint64 available = fileSize - entriesPosition;
    if (count * (EntrySizeWithoutName + 1) > available)
        return false;
    std::string bytes(std::min<uint64>(available, count * (EntrySizeWithoutName + MaxNameLength)), '\0');
    if (!archive.readAt(entriesPosition, bytes.data(), bytes.size()))
        return false;

    std::vector<CEntry> entries;
    for (std::string_view table = bytes; entries.size() < count;)
    {
        auto entry = takeEntry(table);
        if (!entry)
            return false;
        entries.push_back(std::move(*entry));
    }
    _Entries = std::move(entries);
    _DataSize = tablePosition;
    return true;
}

} // namespace KVMISC
