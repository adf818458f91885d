/*
 * Translates sheet names to numeric ids and back. An id carries a type in its low bits, and each
 * type in use stands for a file extension. One shared state holds the table loaded from disk, the
 * ids numbered at run time and the extensions. init() fills it from the table, while
 * initWithoutSheet() makes names get numbers in order of use; whichever comes first holds until
 * uninit(). Names pass through findId(), and toString() leads back from an id.
 */
#include "wyx/misc/file/sheet_id.h"

#include "sheet_table.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

constexpr uint32 TypeCount = 1 << KV_SHEET_ID_TYPE_BITS;
/// The type of sound sheets when the file knows none.
constexpr uint32 a_NoSoundSheetType = 80;

struct CSheetState
{
    bool Initialised = false;
    // Set by initWithoutSheet(). While it holds, loadSheetId() refuses to read a table.
    bool DontHaveSheetKnowledge = false;
    // Set once the sound type is claimed at run time. It outlasts a reload, so that findId() goes
    // on numbering sound sheets that the table lacks.
    bool NoSoundSheetKnowledge = false;
    // Kept from init(), so that a reload after a file change filters in the same way.
    bool RemoveUnknownSheets = false;
    CLoadedSheets Loaded;
    CRunTimeSheets RunTime;
    /// By type.
    std::vector<std::string> FileExtensions;
};

CSheetState &state()
{
    static CSheetState instance;
    return instance;
}

// Loads the table on first use without removing unknown sheets. A later init(true) then changes
// nothing, so a program that wants the removal must call it first.
CSheetState &initialisedState()
{
    if (!state().Initialised)
        CSheetId::init(false);
    return state();
}

// The position in the vector is the type itself.
uint32 findType(const std::string &lowerCaseExtension)
{
    const auto &extensions = state().FileExtensions;
    const auto found = std::ranges::find(extensions, lowerCaseExtension);
    return found == extensions.end() ? CSheetId::NoType : static_cast<uint32>(found - extensions.begin());
}

// Each name is looked up through CPath, so the search paths must be set before; otherwise sheets
// that do exist are dropped.
void removeUnknownSheets(std::map<uint32, std::string> &names)
{
    const std::size_t total = names.size();
    const std::size_t removed = std::erase_if(names, [](const auto &entry) { return !CPath::exists(entry.second); });
    kvinfo("SHEETID: Removed %zu files on %zu from CSheetId because these files don't exist", removed, total);
}

void readTable(CIFile &file)
{
    CSheetState &table = state();
    // Emptied before reading, so that if the reading throws, no entries of the previous table
    // remain.
    table.Loaded.assign({});
    table.FileExtensions.assign(TypeCount, "");

    std::map<uint32, std::string> names;
    file.serial(names);
    // Done before the extensions are gathered, so a type whose sheets were all removed ends up
    // without one.
    if (table.RemoveUnknownSheets)
        removeUnknownSheets(names);

    table.Loaded.assign(names);
    for (const auto &[id, name] : table.Loaded.getSheets())
    {
        std::string &extension = table.FileExtensions[CSheetId(id).getSheetType()];
        if (extension.empty())
            extension = CFile::getExtension(name);
    }
}

void numberSoundSheetsAtRunTime()
{
    kvwarning("SHEETID: Loading without known sound sheet id, please update sheet_id.bin with .sound sheets");
    CSheetState &table = state();
    // Gives the vector its full length when no table was read; after readTable() it already has
    // it.
    table.FileExtensions.resize(TypeCount);
    const bool typeIsFree = table.FileExtensions[a_NoSoundSheetType].empty();
    kvassertAs(typeIsFree, "_FileExtensions[a_NoSoundSheetType].empty()");
    if (!typeIsFree)
        return;

    table.FileExtensions[a_NoSoundSheetType] = "sound";
    // Registered ahead of the real sound sheets, so that the placeholder is numbered first.
    table.RunTime.getId("unknown.sound", a_NoSoundSheetType);
    table.NoSoundSheetKnowledge = true;
}

/// Nothing when a new type is needed and all are taken.
std::optional<uint32> numberInOrderOfUse(const std::string &lowerCaseName)
{
    CSheetState &table = state();
    const std::string extension = CFile::getExtension(lowerCaseName);
    uint32 type = findType(extension);
    if (type == CSheetId::NoType)
    {
        // The vector grows by one for each new extension, so its size is the next free type. After
        // initWithoutSheet(), "unknown" has type 0; a first "x.item" then makes "item" type 1, and
        // "unknown.item" is numbered before "x.item".
        type = static_cast<uint32>(table.FileExtensions.size());
        if (type == TypeCount)
            return std::nullopt;
        table.FileExtensions.push_back(extension);
        table.RunTime.getId("unknown." + extension, type);
    }
    return table.RunTime.getId(lowerCaseName, type);
}

std::optional<uint32> findId(const std::string &name)
{
    CSheetState &table = state();
    if (table.DontHaveSheetKnowledge)
        return numberInOrderOfUse(toLower(name));
    if (const auto id = table.Loaded.findId(toLower(name)))
        return id;
    // The number must print back to the same text: "#12" is accepted, "#012" and "#12x" are not.
    // This reads the form that toString() gives for an id without a name.
    if (uint32 value = 0; name.starts_with('#') && fromString(name.substr(1), value) && name == '#' + toString(value))
        return value;
    // Comes last, so that a sound sheet found in the table keeps the id it has there.
    if (table.NoSoundSheetKnowledge && name.find(".sound") != std::string::npos)
        return table.RunTime.getId(name, a_NoSoundSheetType);
    return std::nullopt;
}

void displaySheet(const CLoadedSheets::CSheet &sheet)
{
    kvinfo("SHEETID: (%08x %d) %s", sheet.Id, static_cast<sint32>(sheet.Id), sheet.Name);
}

} // namespace

// The value is set before buildSheetId() runs, because that method falls back on the old value
// when it finds no id.
CSheetId::CSheetId(const std::string &name) : _Value(0)
{
    if (buildSheetId(name))
        return;

    if (name.empty())
        kvwarning("SHEETID: Try to create an CSheetId with empty name. TODO: check why.");
    else
        kvwarning("SHEETID: The sheet '%s' is not in sheet_id.bin, setting it to Unknown", name.c_str());
    *this = Unknown;
}

// The default type is used only for a name without a dot: with "item", "sword" becomes
// "sword.item", while "sword.skill" stays.
CSheetId::CSheetId(const std::string &name, const std::string &defaultType)
    : CSheetId(name.find('.') == std::string::npos ? name + '.' + defaultType : name)
{
    kvassert(defaultType.size() != 0);
}

CSheetId &CSheetId::operator=(const CSheetId &other)
{
    return *this = other._Value;
}

CSheetId &CSheetId::operator=(uint32 value)
{
    initialisedState();
    _Value = value;
    return *this;
}

// An unknown name gives Unknown, as in the constructor, but without a warning.
CSheetId &CSheetId::operator=(const std::string &name)
{
    if (!buildSheetId(name))
        _Value = Unknown._Value;
    return *this;
}

// Compares the whole value, whose high part is the short id, so sorted ids are not grouped by
// type.
bool CSheetId::operator<(const CSheetId &other) const
{
    initialisedState();
    return _Value < other._Value;
}

void CSheetId::buildSheetId(uint32 shortId, uint32 type)
{
    kvassertAs(shortId < (1 << KV_SHEET_ID_ID_BITS), "shortId < (1<<KV_SHEET_ID_ID_BITS)");
    kvassertAs(type < TypeCount, "type < (1<<(KV_SHEET_ID_TYPE_BITS))");
    // If there were 8 type bits, short id 3 and type 5 would give 3 * 256 + 5 = 773. The remainder
    // keeps a type that is too large from spilling into the short id.
    _Value = (shortId << KV_SHEET_ID_TYPE_BITS) + type % TypeCount;
}

// Returns false and keeps the old value when the name has no id; the callers then choose Unknown.
bool CSheetId::buildSheetId(const std::string &name)
{
    kvassertAs(state().Initialised, "_Initialised");
    const auto id = findId(name);
    _Value = id.value_or(_Value);
    return id.has_value();
}

std::string CSheetId::toString(bool ifNotFoundUseNumericId) const
{
    const CSheetState &table = initialisedState();
    if (const char *name = table.Loaded.findName(_Value))
        return name;
    if (const char *name = table.RunTime.findName(_Value))
        return name;
    return ifNotFoundUseNumericId
               ? KVMISC::toString("#%u", _Value)
               : KVMISC::toString("<Sheet %d not found in sheet_id.bin>", static_cast<sint32>(_Value));
}

void CSheetId::serial(IStream &stream)
{
    // Numbers given in order of use depend on which names this process asked for first, so they
    // mean nothing to another reader.
    kvassertAs(!state().DontHaveSheetKnowledge, "!_DontHaveSheetKnowledge");
    stream.serial(_Value);
}

// Streams the name instead of the number. When reading, `defaultType` completes a name that has no
// dot.
void CSheetId::serialString(IStream &stream, const std::string &defaultType)
{
    kvassertAs(state().Initialised, "_Initialised");
    if (stream.isReading())
    {
        *this = CSheetId(stream.read<std::string>(), defaultType);
        return;
    }
    kvassert(*this != CSheetId::Unknown);
    stream.write(toString());
}

void CSheetId::init(bool removeUnknownSheets)
{
    CSheetState &table = state();
    if (table.Initialised)
    {
        if (table.DontHaveSheetKnowledge)
            kvinfo("SHEETID: CSheetId is already initialized without sheet_id.bin");
        return;
    }

    // Must be set before the load, since readTable() acts on it.
    table.RemoveUnknownSheets = removeUnknownSheets;
    loadSheetId();
    // Set after the load, so that if loading throws, the next use tries again.
    table.Initialised = true;
    if (findType("sound") == NoType)
        numberSoundSheetsAtRunTime();
}

void CSheetId::initWithoutSheet()
{
    CSheetState &table = state();
    if (table.Initialised)
    {
        kvassertAs(table.DontHaveSheetKnowledge, "_DontHaveSheetKnowledge");
        return;
    }

    table = {};
    table.Initialised = true;
    table.DontHaveSheetKnowledge = true;
    // Must be the first name numbered, as its id has to equal Unknown. The flags are set before
    // it, because the constructor asserts the first and findId() chooses its way by the second.
    const CSheetId unknownunknown("unknown.unknown");
    kvassert(unknownunknown == CSheetId::Unknown);
}

// Serves the first load and reloads alike. The ids numbered at run time are left alone, so those
// already handed out keep their names.
void CSheetId::loadSheetId()
{
    // The numbers handed out in order of use have types of their own, which a table would take over.
    if (state().DontHaveSheetKnowledge)
    {
        kvinfo("SHEETID: CSheetId is already initialized without sheet_id.bin");
        return;
    }

    KV_TIMED_SCOPE("CSheetIdInit");
    // When the file does not open, readTable() is not called and the entries loaded earlier are
    // not replaced.
    if (CIFile file(CPath::lookup(TableFileName, false, false)); file.isOpen())
    {
        readTable(file);
        // The sound sheets numbered at run time keep their type while the table still has none of its own.
        if (CSheetState &table = state(); table.NoSoundSheetKnowledge && findType("sound") == NoType &&
                                          table.FileExtensions[a_NoSoundSheetType].empty())
            table.FileExtensions[a_NoSoundSheetType] = "sound";
    }
    else
        kverror("<CSheetId::init> Can't open the file sheet_id.bin");
    kvdebug("Finished loading sheet_id.bin: %zu entries read", state().Loaded.getSheets().size());
}

// The next use that finds the state uninitialised loads the table afresh, without removing unknown
// sheets.
void CSheetId::uninit()
{
    state() = {};
}

// The name serves only the log; the table is looked up again by its own name.
void CSheetId::cbFileChange(const std::string &fileName)
{
    kvinfo("SHEETID: %s changed, reload it", fileName.c_str());
    loadSheetId();
}

uint32 CSheetId::typeFromFileExtension(const std::string &extension)
{
    initialisedState();
    return findType(toLower(extension));
}

std::string CSheetId::fileExtensionFromType(uint32 type)
{
    const auto &extensions = initialisedState().FileExtensions;
    kvassertAs(type < TypeCount, "type < (1<<(KV_SHEET_ID_TYPE_BITS))");
    // With numbers in order of use the vector is shorter than the type range, so a type within the
    // limit may have no entry yet.
    return type < extensions.size() ? extensions[type] : std::string();
}

// Appends to `result` without clearing it. Only sheets of the loaded table appear, not those
// numbered at run time.
void CSheetId::buildIdVector(std::vector<CSheetId> &result)
{
    for (const auto &sheet : initialisedState().Loaded.getSheets())
        result.emplace_back(sheet.Id);
}

void CSheetId::buildIdVector(std::vector<CSheetId> &result, uint32 type)
{
    std::vector<std::string> names;
    buildIdVector(result, names, type);
}

// Ids and names are added in pairs, so the two vectors match by index if they had the same length
// before.
void CSheetId::buildIdVector(std::vector<CSheetId> &result, std::vector<std::string> &names, uint32 type)
{
    kvassert(type < (1 << (KV_SHEET_ID_TYPE_BITS)));
    for (const auto &[id, name] : initialisedState().Loaded.getSheets())
    {
        if (CSheetId(id).getSheetType() != type)
            continue;
        result.emplace_back(id);
        names.emplace_back(name);
    }
}

void CSheetId::buildIdVector(std::vector<CSheetId> &result, const std::string &extension)
{
    std::vector<std::string> names;
    buildIdVector(result, names, extension);
}

void CSheetId::buildIdVector(std::vector<CSheetId> &result, std::vector<std::string> &names,
                             const std::string &extension)
{
    // An extension without a type leaves both vectors as they were.
    if (const uint32 type = typeFromFileExtension(extension); type != NoType)
        buildIdVector(result, names, type);
}

void CSheetId::display()
{
    std::ranges::for_each(initialisedState().Loaded.getSheets(), displaySheet);
}

void CSheetId::display(uint32 type)
{
    for (const auto &sheet : initialisedState().Loaded.getSheets())
    {
        if (CSheetId(sheet.Id).getSheetType() == type)
            displaySheet(sheet);
    }
}

} // namespace KVMISC
