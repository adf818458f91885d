/*
 * Holds the table of sheet identifiers, each composed of a type number and a number within that
 * type. readFormId loads it and derives three lookups: the known names, the type of an extension
 * and the last number used in a type. addId relies on these to skip known names and to number new
 * ones, so the table has to be read first. New entries go through addEntry, which updates the
 * names and last numbers together with the table.
 */
#include "sheet_registry.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <utility>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

constexpr uint32 TypeCount = 1 << KV_SHEET_ID_TYPE_BITS;
constexpr uint32 HighestNumber = (1 << KV_SHEET_ID_ID_BITS) - 1;

bool isSheetName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && !name.starts_with(".#") &&
           (!name.starts_with('_') || CFile::getExtension(name) == "sound");
}

// A file that exists but cannot be opened does not count as empty, so readFormId throws for it
// instead of starting a new table and numbering all over again.
bool isMissingOrEmpty(const std::string &path)
{
    return !CFile::pathExists(path) || (CFile::fileOpensForRead(path) && CFile::getFileSize(path) == 0);
}

} // namespace

CSheetRegistry::CSheetRegistry(std::set<std::string> allowedExtensions)
    : _AllowedExtensions(std::move(allowedExtensions))
{
}

void CSheetRegistry::readFormId(const std::string &path)
{
    if (CIFile file(path); file.isOpen())
    {
        file.serial(_IdToName);
        // With a damaged count the entries past it would be dropped, and their sheets numbered anew.
        file.checkData(file.isAtEnd(), "bytes follow the last entry");
    }
    else if (!isMissingOrEmpty(path))
        throw EFileNotOpened(path);

    _IdToName.emplace(0, "unknown.unknown");
    // Done before the lookups are built, so that dropped names are not taken for known.
    std::erase_if(_IdToName, [](const auto &entry) { return !isSheetName(entry.second); });
    for (const auto &[id, name] : _IdToName)
    {
        indexEntry(id, name);
        if (const std::string extension = CFile::getExtension(name); !extension.empty())
            _ExtToType.emplace(extension, CSheetId(id).getSheetType());
        else
            kvwarning("Unknown file type for the file : %s", name.c_str());
    }
}

void CSheetRegistry::addId(const std::string &name)
{
    const std::string extension = CFile::getExtension(name);
    // With a filter set, a name without extension is discarded here unless the filter lists the
    // empty extension; the separate count further down mainly concerns runs without a filter.
    if (!isSheetName(name) || !isAllowed(extension))
    {
        ++_Counters.FilesDiscarded;
        return;
    }
    if (_KnownNames.contains(name))
        return;
    if (holdsLineBreak(name))
    {
        kvwarning("Can't add %s: the listing sheets.txt holds one name a line", name.c_str());
        ++_Counters.FilesUnlisted;
        return;
    }
    if (const std::string lowerCase = toLower(name); _KnownNames.contains(lowerCase))
    {
        kvwarning("Trying to add %s but the file %s is already known ! becareful with lower case and upper case.",
                  name.c_str(), lowerCase.c_str());
        ++_Counters.FilesDiscarded;
        return;
    }
    if (extension.empty())
    {
        ++_Counters.FilesWithoutExtension;
        return;
    }

    const std::optional<uint8> type = findOrAddType(extension);
    if (!type)
    {
        kvwarning("MORE THAN 256 FILE TYPES!!!!");
        ++_Counters.FilesWithoutType;
        return;
    }
    // The look-up succeeds because findOrAddType registers number 0 for a new type, so the first
    // file of that type gets number 1.
    const uint32 number = _TypeToLastId.at(*type) + 1;
    if (number > HighestNumber)
        throw Exception("No identifier of type '%s' is left for the file '%s'", extension.c_str(), name.c_str());
    addEntry(number, *type, name);
    kvinfo("Adding file '%s' id %u with type '%s' id %d", name.c_str(), number, extension.c_str(), *type);
    ++_Counters.FilesAdded;
}

void CSheetRegistry::removeUnallowedEntries()
{
    // Entries without extension stay. The lookups keep the removed names and types, so a later
    // addId on the same registry would still take them for known; runAssigner just writes the
    // table and its listing and ends.
    std::erase_if(_IdToName,
                  [this](const auto &entry)
                  {
                      const std::string extension = CFile::getExtension(entry.second);
                      return !extension.empty() && !isAllowed(extension);
                  });
}

bool CSheetRegistry::isAllowed(const std::string &extension) const
{
    return _AllowedExtensions.empty() || _AllowedExtensions.contains(extension);
}

/// The entries of a type come by ascending number.
void CSheetRegistry::indexEntry(uint32 id, const std::string &name)
{
    _KnownNames.insert(name);
    // Each call overwrites the last number, so the largest one stays as long as the numbers
    // ascend: 1, 2, 5 leaves 5, and the next file gets 6.
    _TypeToLastId[static_cast<uint8>(CSheetId(id).getSheetType())] = CSheetId(id).getShortId();
}

void CSheetRegistry::addEntry(uint32 number, uint8 type, const std::string &name)
{
    CSheetId id;
    id.buildSheetId(number, type);
    _IdToName.emplace(id.asInt(), name);
    indexEntry(id.asInt(), name);
}

std::optional<uint8> CSheetRegistry::findOrAddType(const std::string &extension)
{
    if (const auto known = _ExtToType.find(extension); known != _ExtToType.end())
        return known->second;

    const std::optional<uint8> type = nextFreeType();
    if (!type)
        return std::nullopt;
    _ExtToType.emplace(extension, *type);
    // The placeholder with number 0 marks the type as taken for nextFreeType and gives addId a
    // number to count on from.
    addEntry(0, *type, "unknown." + extension);
    kvinfo("Adding file type '%s' with id %d", extension.c_str(), *type);
    ++_Counters.TypesAdded;
    return type;
}

std::optional<uint8> CSheetRegistry::nextFreeType() const
{
    // Picks the lowest unused type: with 0, 1 and 3 taken it returns 2. The counter is wider than
    // uint8, which could not reach a TypeCount of 256 and would loop forever once all were taken.
    for (uint32 type = 0; type < TypeCount; ++type)
    {
        if (!_TypeToLastId.contains(static_cast<uint8>(type)))
            return static_cast<uint8>(type);
    }
    return std::nullopt;
}

} // namespace KVTOOLS
