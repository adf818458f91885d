/*
 * Splits a 32-bit alias into a dynamic part in the low bits and a static part above them, and ties
 * files to static parts. _DynamicAliasBitCount sets where the split lies. Two maps mirror each
 * other, _StaticAliasFileMapping from file to part and _FilesOfStaticPart from part to files, and
 * each change has to reach both. reloadIndexFile reads pairs from the index file and passes them
 * to registerListedFile, which registers only files not yet known.
 */
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/plor_config.h"

#include <cstdio>

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

/// Counts are taken modulo 32: when all bits are dynamic, a static part stays where it is.
uint32 shiftLeft(uint32 value, uint32 count)
{
    // A shift of a 32-bit value by 32 would be undefined in C++.
    return value << (count % 32);
}

} // namespace

uint32 CPlorConfig::getDynamicAliasMask() const
{
    // Computed in 64 bits because the count may be 32, which has to give 0xFFFFFFFF. A count of 20
    // gives 0xFFFFF.
    return uint32((uint64(1) << _DynamicAliasBitCount) - 1);
}

uint32 CPlorConfig::getStaticPartOfAlias(uint32 fullAlias) const
{
    // Widened for the same reason as in the mask: with 32 dynamic bits the static part comes out
    // as 0.
    return uint32(uint64(fullAlias) >> _DynamicAliasBitCount);
}

// Warns about parts that don't fit but doesn't cut them, so callers mask them first where that
// matters. With 20 dynamic bits, the static part 3 and the dynamic part 5 give 0x300005.
uint32 CPlorConfig::buildAlias(uint32 staticPart, uint32 dynamicPart, bool warnIfOverflow) const
{
    if (warnIfOverflow && (staticPart & ~getStaticPartMask()))
        kvwarning("CPlorConfig::buildAlias: staticPart 0x%x is outside the mask 0x%x", staticPart, getStaticPartMask());
    if (warnIfOverflow && (dynamicPart & ~getDynamicAliasMask()))
    {
        kvwarning("CPlorConfig::buildAlias: dynamicPart 0x%x is outside the mask 0x%x", dynamicPart,
                  getDynamicAliasMask());
    }
    return shiftLeft(staticPart, _DynamicAliasBitCount) | dynamicPart;
}

std::string CPlorConfig::formatAlias(uint32 fullAlias) const
{
    // With 20 dynamic bits, 0x300005 becomes "(A:3:5)", which parseAlias turns back into the same
    // alias.
    return toString("(A:%u:%u)", getStaticPartOfAlias(fullAlias), fullAlias & getDynamicAliasMask());
}

uint32 CPlorConfig::parseAlias(const std::string &text) const
{
    uint32 staticPart = 0;
    uint32 dynamicPart = 0;
    // What the text doesn't supply stays 0: "(A:3" gives the static part 3 and the dynamic part 0,
    // and a text of another form gives 0 for both.
    std::sscanf(text.c_str(), "(A:%u:%u)", &staticPart, &dynamicPart);
    return buildAlias(staticPart & getStaticPartMask(), dynamicPart & getDynamicAliasMask());
}

void CPlorConfig::updateDynamicAliasBitCount(uint32 newCount)
{
    // The count can only go down: a higher one would move the split into bits that registered
    // static parts already use.
    if (newCount >= _DynamicAliasBitCount)
    {
        kvwarning("New bit count must be less than previous");
        kvassert(newCount < _DynamicAliasBitCount);
        return;
    }
    // Keeps the full aliases as they were. From 20 to 16 bits, the part 3 becomes 48, and 48 << 16
    // equals 3 << 20. This needs the old count, so the member is set afterwards.
    for (auto &[fileName, staticPart] : _StaticAliasFileMapping)
        staticPart = shiftLeft(staticPart, _DynamicAliasBitCount - newCount);
    _DynamicAliasBitCount = newCount;
    // The parts are the keys of the reverse map, so it has to be built anew.
    indexStaticParts();
}

void CPlorConfig::indexStaticParts()
{
    _FilesOfStaticPart.clear();
    for (const auto &[fileName, staticPart] : _StaticAliasFileMapping)
        _FilesOfStaticPart[staticPart].insert(fileName);
}

uint32 CPlorConfig::getStaticPartOfFile(const std::string &fileName) const
{
    const auto entry = _StaticAliasFileMapping.find(fileName);
    // An unknown file gives 0, the same as a file registered with part 0.
    return entry == _StaticAliasFileMapping.end() ? 0 : entry->second;
}

const std::string &CPlorConfig::getFileOfStaticPart(uint32 staticPart) const
{
    static const std::string none;
    const auto files = _FilesOfStaticPart.find(staticPart);
    // Of several files that share a part, the first by name is returned. Taking begin() relies on
    // no set in the map being empty, so a set is erased along with its last file.
    return files == _FilesOfStaticPart.end() ? none : *files->second.begin();
}

void CPlorConfig::registerFileToStaticAliasTranslation(const std::string &fileName, uint32 staticPart)
{
    // One report names the first of the files that hold the part: one for each of them would make an index of a few
    // thousand files that share a part write billions of them.
    if (const auto sharing = _FilesOfStaticPart.find(staticPart); sharing != _FilesOfStaticPart.end())
    {
        // The key found equals staticPart, so the condition below is false whenever it is reached,
        // which makes it a report of the clash.
        const uint32 registeredPart = sharing->first;
        kvassertMessage(registeredPart != staticPart,
                        "While registering static alias %u to file '%s', the alias is already assigned to file '%s'",
                        staticPart, fileName.c_str(), sharing->second.begin()->c_str());
    }

    // With a mask of 0xFFF, the part 0x1003 would be stored as 3.
    const uint32 clipped = staticPart & getStaticPartMask();
    if (clipped != staticPart)
    {
        kvwarning("CPlorConfig::registerStaticAliasTranslation: staticPart 0x%x(%u) is outside the mask 0x%x, the "
                  "staticPart will be clipped to 0x%x(%u)",
                  staticPart, staticPart, getStaticPartMask(), clipped, clipped);
    }
    const auto [entry, isNew] = _StaticAliasFileMapping.try_emplace(fileName, clipped);
    // The file moves to another part: it leaves the old set first, while entry->second still holds
    // the old key.
    if (!isNew)
    {
        std::set<std::string> &formerSharers = _FilesOfStaticPart[entry->second];
        formerSharers.erase(fileName);
        if (formerSharers.empty())
            _FilesOfStaticPart.erase(entry->second);
        entry->second = clipped;
    }
    // If the part is unchanged, the file was just taken out of this set and is put back here.
    _FilesOfStaticPart[clipped].insert(fileName);
}

void CPlorConfig::registerListedFile(const std::string &fileName, uint32 staticPart)
{
    // The first registration wins. A file listed again with the same part is passed over silently.
    const auto entry = _StaticAliasFileMapping.find(fileName);
    if (entry == _StaticAliasFileMapping.end())
        registerFileToStaticAliasTranslation(fileName, staticPart);
    else if (entry->second != staticPart)
    {
        kvwarning("CPlorConfig::reloadIndexFile: the mapping for the file '%s' as changed from %u to %u in the config "
                  "file, the change is ignored",
                  fileName.c_str(), entry->second, staticPart);
    }
}

bool CPlorConfig::reloadIndexFile(const std::string &indexFileName)
{
    // The first name given is remembered, even if the file turns out to be missing. Later calls
    // may pass an empty name to load the same index again, but no other name.
    if (_IndexFileName.empty())
        _IndexFileName = indexFileName;
    if (_IndexFileName.empty())
    {
        kvwarning("CPlorConfig::reloadIndexFile: no file name specified and index file not previously loaded, can't "
                  "load anything");
        return false;
    }
    if (!indexFileName.empty() && indexFileName != _IndexFileName)
    {
        kvwarning("CPlorConfig::reloadIndexFile: index file already loaded as '%s', can't load another file '%s'!",
                  _IndexFileName.c_str(), indexFileName.c_str());
        return false;
    }

    const std::string path = CPath::lookup(_IndexFileName, false, true, true);
    if (path.empty())
    {
        kvwarning("Can't find index file '%s' in search path, no file index available for alias",
                  _IndexFileName.c_str());
        return false;
    }

    CConfigFile index;
    index.load(path);
    if (const CConfigFile::CVar *files = index.getVarPtr("Files"))
    {
        // The list alternates names and parts. A last name without a part is left out: of 5
        // entries, the pairs (0, 1) and (2, 3) are read.
        for (sint32 i = 0; i + 1 < sint32(files->size()); i += 2)
            registerListedFile(files->asString(i), uint32(files->asInt(i + 1)));
    }
    // An index without a "Files" variable counts as loaded and registers nothing.
    return true;
}

} // namespace KVPLOR
