/*
 * Translates between numeric sheet identifiers and names. CLoadedSheets is filled in one go by
 * assign, then answers by binary search in two sorted lists that point into one shared character
 * buffer. CRunTimeSheets hands out identifiers on demand and finds their names again by splitting
 * them into type and short number.
 */
#include "sheet_table.h"

#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

std::string_view nameOf(const CLoadedSheets::CSheet &sheet)
{
    return sheet.Name;
}

} // namespace

void CLoadedSheets::assign(const std::map<uint32, std::string> &names)
{
    std::size_t totalSize = 0;
    for (const auto &[id, name] : names)
        totalSize += name.size() + 1;

    // The buffer gets its full size before any pointer into it is taken, since growing it later
    // could leave the names dangling. The zero fill also supplies the terminators: "ab" and "c"
    // need 3 + 2 = 5 bytes.
    _NameStorage.assign(totalSize, '\0');
    _IdToName.clear();
    char *nextName = _NameStorage.data();
    for (const auto &[id, name] : names)
    {
        _IdToName.push_back({id, nextName});
        nextName = std::transform(name.begin(), name.end(), nextName, toAsciiLower) + 1;
    }

    _NameToId = _IdToName;
    // A stable sort keeps equal names in ascending identifier order, which lets findId return the
    // lowest.
    std::ranges::stable_sort(_NameToId, {}, nameOf);
}

std::optional<uint32> CLoadedSheets::findId(std::string_view lowerCaseName) const
{
    const auto found = std::ranges::lower_bound(_NameToId, lowerCaseName, {}, nameOf);
    if (found == _NameToId.end() || found->Name != lowerCaseName)
        return std::nullopt;
    return found->Id;
}

const char *CLoadedSheets::findName(uint32 id) const
{
    const auto found = std::ranges::lower_bound(_IdToName, id, {}, &CSheet::Id);
    return found != _IdToName.end() && found->Id == id ? found->Name : nullptr;
}

uint32 CRunTimeSheets::getId(const std::string &name, uint32 type)
{
    const auto [entry, isNew] = _DevIdByName.try_emplace(toLower(name));
    if (isNew)
    {
        std::vector<std::string> &names = _DevNamesByType[type];
        CSheetId id;
        // The count before the push is the index that the name is about to get, so findName can
        // use the short number as an index.
        id.buildSheetId(static_cast<uint32>(names.size()), type);
        entry->second = id.asInt();
        names.push_back(name);
    }
    return entry->second;
}

const char *CRunTimeSheets::findName(uint32 id) const
{
    const CSheetId sheet(id);
    const auto names = _DevNamesByType.find(sheet.getSheetType());
    if (names == _DevNamesByType.end() || sheet.getShortId() >= names->second.size())
        return nullptr;
    return names->second[sheet.getShortId()].c_str();
}

} // namespace KVMISC
