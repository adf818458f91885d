#include "../translation/text_file.h"
#include "config_parser.h"
#include "config_statements.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream_exceptions.h"
#include "wyx/misc/translation/i18n.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

/// The configurations whose chain is being read, which a variable's callback must not start reading again.
std::vector<const CConfigFile *> &configsBeingRead()
{
    static std::vector<const CConfigFile *> configs;
    return configs;
}

bool isBeingRead(const CConfigFile *config)
{
    if (std::ranges::find(configsBeingRead(), config) == configsBeingRead().end())
        return false;
    kvwarning("CF: Can't read the config file '%s' again while it is being read", config->getFileName().c_str());
    return true;
}

/// Marks a configuration as being read for as long as it lives.
class CReading
{
public:
    explicit CReading(const CConfigFile *config) : _Config(config) { configsBeingRead().push_back(config); }
    ~CReading() { std::erase(configsBeingRead(), _Config); }
    CReading(const CReading &) = delete;
    CReading &operator=(const CReading &) = delete;

private:
    const CConfigFile *_Config;
};

std::string locate(const std::string &name, bool lookupPaths)
{
    if (lookupPaths)
        return CPath::lookup(name, true, true, true);
    return CFile::isMemberLocation(name) ? name : CPath::getAbsolutePath(name, false);
}

bool isSameFile(const std::string &one, const std::string &other)
{
    const auto spelling = [](const std::string &name) { return locate(CFile::findOnDisk(name).value_or(name), false); };
    return spelling(one) == spelling(other);
}

void reportSyntaxError(const std::string &path, const ucstring &preprocessed, const CONFIG::CParseFailure &failure)
{
    const std::string debugName = "debug_" + CFile::getFilename(path);
    try
    {
        CI18N::saveTextFile(debugName, preprocessed, true);
    }
    catch (const EStream &error)
    {
        kvwarning("CF: Couldn't create %s file: %s", debugName.c_str(), error.what());
    }
    kvwarning("CF: Parsing error in file %s line %d, look in '%s' for a preprocessed version of the config file",
              failure.FileName.c_str(), failure.Line, debugName.c_str());
    kvwarning("CF: %s(%d) : %s", CFile::getFilename(failure.FileName).c_str(), failure.Line, failure.Reason.c_str());
}

} // namespace

void CConfigFile::load(const std::string &fileName, bool lookupPaths)
{
    if (fileName.empty())
    {
        kvwarning("CF: Can't load a empty file name configfile");
        return;
    }
    if (isBeingRead(this))
        return;
    FileNames = {fileName};
    LastModified = {0};
    watch();
    reparse(lookupPaths);
}

void CConfigFile::reparse(bool lookupPaths)
{
    if (!isLoaded())
    {
        kvwarning("CF: Can't reparse config file because file name is empty");
        return;
    }
    // A variable's callback runs while the chain is read; reading it again from there would never end.
    if (isBeingRead(this))
        return;

    const std::string firstFile = getFileName();
    FileNames.clear();
    LastModified.clear();
    std::vector<CVar> earlierFirstFileValues = std::exchange(_FirstFileValues, {});
    // Shared, so that a chain of small files cannot build many times what one may.
    size_t builtText = 0;
    try
    {
        const CReading reading(this);
        for (std::string path = locate(firstFile, lookupPaths); !path.empty(); path = nextFileOfChain(lookupPaths))
        {
            kvdebug("CF: Adding config file '%s' in the config file", path.c_str());
            LastModified.push_back(CFile::getFileModificationDate(path));
            FileNames.push_back(path);
            parseChainFile(path, builtText);
        }
    }
    catch (...)
    {
        // The loaded file stopped before it assigned again the variables that root files had taken, which keep them.
        if (FileNames.size() <= 1)
            _FirstFileValues.insert(_FirstFileValues.begin(), std::make_move_iterator(earlierFirstFileValues.begin()),
                                    std::make_move_iterator(earlierFirstFileValues.end()));
        throw;
    }
    // A copy, since the callback may set another one in its place.
    if (const auto callback = _Callback)
        callback();
}

void CConfigFile::parseChainFile(const std::string &path, size_t &builtText)
{
    if (!textFileOpens(path))
    {
        // Asked only for its warning: another file of the same name in the search path does not stand in for this one.
        CPath::lookup(path, false, true, true);
        kvwarning("CF: Config file '%s' not found in the path '%s'", path.c_str(), CPath::getCurrentPath().c_str());
        throw EFileNotFound(path);
    }

    // No look-up here: it would drop the directory, and could answer with another file of the same name.
    ucstring text;
    CI18N::readTextFile(path, text, /*forceUtf8=*/true, /*fileLookup=*/false, /*preprocess=*/true);
    const CONFIG::CParseTarget target{_Variables, _FirstFileValues, _ClearCount, builtText};
    const auto failure = CONFIG::parseConfigText(text.toUtf8(), target, FileNames.size() == 1);
    // Also after an error: what that parse set is left over from an earlier file at the next reading.
    for (CVar &variable : _Variables)
        variable.SetInCurrentFile = false;
    if (failure)
    {
        reportSyntaxError(path, text, *failure);
        throw EParseError(path, failure->Line);
    }
}

/// Empty when the chain ends.
std::string CConfigFile::nextFileOfChain(bool lookupPaths) const
{
    const CVar *rootVariable = getVarPtr(CONFIG::RootFileVariable);
    if (!rootVariable)
        return {};

    std::string name = rootVariable->asString();
    if (!CFile::fileOpensForRead(name))
        name = CPath::normalizeDirectoryName(CFile::getPath(getFileName()), true) + name;
    const std::string path = locate(locate(name, false), lookupPaths);

    // A root file that names none leaves the variable naming itself.
    if (isSameFile(path, FileNames.back()))
        return {};
    if (std::ranges::any_of(FileNames, [&](const std::string &read) { return isSameFile(path, read); }))
    {
        kvwarning("CF: The root config file '%s' is already in the chain and is not read again", path.c_str());
        return {};
    }
    kvinfo("CF: RootConfigFilename variable found in the '%s' config file, parse the root config file '%s'",
           FileNames.back().c_str(), path.c_str());
    return path;
}

} // namespace KVMISC
