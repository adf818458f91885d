#include "resolver.h"

#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

using KVPLATFORM::getFileStatus;

/// Remembers how the entries of each directory are spelled, for as long as the directory does not change.
class CSpellingCache
{
public:
    /// The spellings of `name` in `directory`, in byte order; none when it is no directory.
    std::vector<std::string> find(const std::string &directory, const std::string &name)
    {
        const auto status = getFileStatus(directory);
        if (!status || status->Type != KVPLATFORM::EFileType::Directory)
            return {};

        const std::lock_guard lock(_Mutex);
        CListing &listing = _Listings[status->Identity];
        if (listing.ValidFor != status->ModificationTime)
            listing = list(directory, status->ModificationTime);

        const auto found = listing.Spellings.find(toLower(name));
        if (found == listing.Spellings.end())
            return {};
        return found->second;
    }

private:
    struct CListing
    {
        /// The directory's modification time; nothing when the listing must not be used again.
        std::optional<std::int64_t> ValidFor;
        /// Each sorted by bytes.
        std::unordered_map<std::string, std::vector<std::string>> Spellings;
    };

    /// File times advance in ticks, so a directory changed a moment ago can change again and keep its time.
    static bool hasSettled(std::int64_t modificationTime)
    {
        using namespace std::chrono;
        const nanoseconds modified(modificationTime);
        const bool countsWholeSeconds = modified % 1s == 0ns;
        return system_clock::now().time_since_epoch() - (countsWholeSeconds ? 2s : 20ms) > modified;
    }

    static CListing list(const std::string &directory, std::int64_t modificationTime)
    {
        const bool settled = hasSettled(modificationTime);
        const auto entries = KVPLATFORM::listDirectory(directory);
        if (!entries)
            return {};

        CListing listing;
        if (settled)
            listing.ValidFor = modificationTime;
        for (const auto &entry : *entries)
            listing.Spellings[toLower(entry.Name)].push_back(entry.Name);
        for (auto &[lowerCase, spellings] : listing.Spellings)
            std::ranges::sort(spellings);
        return listing;
    }

    std::mutex _Mutex;
    std::map<KVPLATFORM::CFileIdentity, CListing> _Listings;
};

CSpellingCache &spellingCache()
{
    // Never destroyed: the logs look for their files after main has returned.
    static auto *const cache = new CSpellingCache;
    return *cache;
}

std::optional<CDiskEntry> resolveExactly(const std::string &path)
{
    if (const auto status = getFileStatus(path))
        return CDiskEntry{path, *status};
    return std::nullopt;
}

/// Finds the spelling of `path` from its component at `start` on, below the part already `spelled`. Of the spellings
/// of a component, the exact one is tried first and then the others in byte order; the first that leads to an existing
/// file wins, so that a file in one of two folders whose names differ only by case is found in either.
class CCaseSearch
{
public:
    explicit CCaseSearch(const std::string &path) : _Path(path) {}

    std::optional<CDiskEntry> find(std::size_t start, const std::string &spelled)
    {
        if (start >= _Path.size())
            return resolveExactly(spelled);

        const std::size_t end = std::min(_Path.find('/', start), _Path.size());
        const std::string separator = end < _Path.size() ? "/" : "";
        const std::string component = _Path.substr(start, end - start);
        if (component.empty())
            return find(end + 1, spelled + separator);

        // The directory is listed only when the exact spelling leads nowhere.
        const bool exactExists = getFileStatus(spelled + component).has_value();
        if (exactExists)
        {
            if (auto entry = find(end + 1, spelled + component + separator))
                return entry;
        }
        bool triedOne = exactExists;
        for (const std::string &spelling : spellingCache().find(spelled.empty() ? "." : spelled, component))
        {
            if (exactExists && spelling == component)
                continue;
            // Each case twin doubles the ways down, so a tree made of them cannot make a look-up endless.
            if (std::exchange(triedOne, true) && ++_OtherWaysTried > MostOtherWays)
                return std::nullopt;
            if (auto entry = find(end + 1, spelled + spelling + separator))
                return entry;
        }
        return std::nullopt;
    }

private:
    static constexpr int MostOtherWays = 64;

    const std::string &_Path;
    int _OtherWaysTried = 0;
};

std::optional<CDiskEntry> resolveIgnoringCase(const std::string &path)
{
    return CCaseSearch(path).find(0, "");
}

} // namespace

std::optional<CDiskEntry> resolve(const std::string &name)
{
    // The system would read such a name only up to the zero, and so find another file.
    if (name.find('\0') != std::string::npos)
    {
        errno = ENOENT;
        return std::nullopt;
    }
    if (auto exact = resolveExactly(name))
        return exact;

    const int reason = errno;
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    auto entry = resolveIgnoringCase(path);
    errno = reason;
    return entry;
}

std::optional<std::string> resolveReadable(const std::string &name)
{
    const auto entry = resolve(name);
    if (entry && entry->isRegular() && KVPLATFORM::isReadable(entry->Path))
        return entry->Path;
    return std::nullopt;
}

std::string resolveOrKeep(const std::string &name)
{
    const auto entry = resolve(name);
    return entry ? entry->Path : name;
}

KVPLATFORM::CFileHandle openResolved(const std::string &name)
{
    const auto entry = resolve(name);
    return entry ? KVPLATFORM::CFileHandle::openForReading(entry->Path) : KVPLATFORM::CFileHandle();
}

std::string lastComponent(const std::string &path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

std::string extensionOf(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string withExtension(std::string_view name, std::string_view extension)
{
    return std::string(name.substr(0, name.rfind('.'))).append(".").append(extension);
}

std::string temporaryName(const std::string &path, unsigned number)
{
    constexpr std::size_t MaxNameLength = 255;
    const std::string suffix = ".tmp" + std::to_string(number);
    const std::size_t nameStart = path.rfind('/') + 1;
    return path.substr(0, nameStart + MaxNameLength - suffix.size()) + suffix;
}

} // namespace KVMISC
