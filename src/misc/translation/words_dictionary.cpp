#include "wyx/misc/translation/words_dictionary.h"

#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/instance_counter.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/translation/worksheet.h"

#include <algorithm>
#include <string_view>

namespace KVMISC
{

namespace
{

constexpr const char *DefaultWordTitle = "name";
constexpr const char *AnyKind = "*";

struct CDictionarySettings
{
    std::string WordsPath;
    std::string LanguageCode;
    std::string Filter = AnyKind;
    bool Utf8 = false;
    std::vector<std::string> AdditionalFiles;
    std::vector<std::string> AdditionalTitles;
};

void countInstances(sint32 change)
{
    static CInstanceCounterRecord record("CWordsDictionary");
    record.InstanceCount += change;
    record.Touched = true;
}

std::vector<std::string> valuesOf(const CConfigFile &config, std::string_view name)
{
    std::vector<std::string> values;
    if (const CConfigFile::CVar *variable = config.getVarPtr(name))
        for (uint32 index = 0; index < variable->size(); ++index)
            values.push_back(variable->asString(static_cast<sint32>(index)));
    return values;
}

CDictionarySettings settingsOf(const CConfigFile &config)
{
    CDictionarySettings settings;
    if (const auto *variable = config.getVarPtr("WordsPath"))
        settings.WordsPath = variable->asString();
    if (const auto *variable = config.getVarPtr("LanguageCode"))
        settings.LanguageCode = variable->asString();
    if (const auto *variable = config.getVarPtr("Utf8"))
        settings.Utf8 = variable->asInt() == 1;
    if (const auto *variable = config.getVarPtr("Filter"))
        settings.Filter = variable->asString();
    if (!config.getVarPtr("AdditionalFiles"))
        return settings;

    settings.AdditionalFiles = valuesOf(config, "AdditionalFiles");
    settings.AdditionalTitles = valuesOf(config, "AdditionalFileColumnTitles");
    if (settings.AdditionalTitles.size() != settings.AdditionalFiles.size())
    {
        kvwarning("AdditionalFiles and AdditionalFileColumnTitles have different size, ignoring second one");
        settings.AdditionalTitles.assign(settings.AdditionalFiles.size(), DefaultWordTitle);
    }
    return settings;
}

CDictionarySettings readSettings(const std::string &configFileName)
{
    try
    {
        CConfigFile config;
        config.load(configFileName);
        return settingsOf(config);
    }
    catch (const EConfigFile &error)
    {
        kvwarning("WD: %s", error.what());
        return {};
    }
}

class CSearchPattern
{
public:
    explicit CSearchPattern(std::string_view text) : _AtStart(text.starts_with('^')), _AtEnd(text.ends_with('$'))
    {
        text.remove_prefix(_AtStart);
        text.remove_suffix(_AtEnd);
        _Text = text;
    }

    bool matches(const CSString &candidate) const
    {
        if (_Text.empty() || candidate.size() < _Text.size())
            return false;
        if (!_AtStart && !_AtEnd)
            return candidate.findNoCase(_Text.c_str()) != std::string::npos;

        const size_t start = _AtStart ? 0 : candidate.size() - _Text.size();
        return equalsNoCase(std::string_view(candidate).substr(start, _AtEnd ? candidate.size() : _Text.size()), _Text);
    }

private:
    bool _AtStart;
    bool _AtEnd;
    std::string _Text;
};

} // namespace

CWordsDictionary::CWordsDictionary()
{
    countInstances(1);
}

CWordsDictionary::~CWordsDictionary()
{
    countInstances(-1);
}

bool CWordsDictionary::init(const std::string &configFileName)
{
    const CDictionarySettings settings = readSettings(configFileName);
    const std::string language = settings.LanguageCode.empty() ? "en" : settings.LanguageCode;
    const std::string suffix = "_words_" + language + ".txt";
    _Utf8 = settings.Utf8;

    std::vector<std::string> paths;
    if (!settings.WordsPath.empty())
        CPath::getPathContent(settings.WordsPath, false, false, true, paths);
    for (const std::string &path : paths)
    {
        const auto pathHolds = [&](const std::string &part) { return path.find(part) != std::string::npos; };
        if (settings.Filter != AnyKind && !pathHolds(settings.Filter + suffix))
            continue;

        const auto additional = std::ranges::find_if(settings.AdditionalFiles, pathHolds);
        const std::string fileName = CFile::getFilename(path);
        if (additional != settings.AdditionalFiles.end())
            loadSheet(path, "", settings.AdditionalTitles[additional - settings.AdditionalFiles.begin()]);
        else if (pathHolds(suffix))
            loadSheet(path, fileName.substr(0, fileName.find(suffix)), DefaultWordTitle);
    }

    if (!_KeyList.empty())
        return true;
    if (settings.WordsPath.empty())
        kvwarning("WD: WordsPath missing in config file %s", configFileName.c_str());
    kvwarning("WD: %s_words_%s.txt not found", settings.Filter.c_str(), language.c_str());
    return false;
}

void CWordsDictionary::loadSheet(const std::string &path, const std::string &keyLabel, const std::string &wordTitle)
{
    kvdebug("WD: Loading %s", path.c_str());
    _LoadedFileList.push_back(path);

    // A sheet with repeated keys is still worth searching.
    STRING_MANAGER::TWorksheet sheet;
    STRING_MANAGER::loadExcelSheet(path, sheet, true);

    uint32 keyColumn = 0;
    uint32 wordColumn = 0;
    if (!sheet.firstKeyColumn(keyColumn) || !sheet.columnByTitle(wordTitle, wordColumn))
    {
        kvwarning("WD: %s ID or %s not found in %s", keyLabel.c_str(), wordTitle.c_str(), path.c_str());
        return;
    }
    for (uint32 row = 1; row < sheet.Data.size(); ++row)
    {
        const ucstring &word = sheet.getData(row, wordColumn);
        _KeyList.emplace_back(sheet.getData(row, keyColumn).toString());
        _WordList.emplace_back(_Utf8 ? word.toUtf8() : word.toString());
    }
}

void CWordsDictionary::search(const std::string &text, std::vector<std::string> &results) const
{
    const CSearchPattern pattern(text);
    for (const std::vector<CSString> *column : {&_KeyList, &_WordList})
        for (size_t row = 0; row < column->size(); ++row)
            if (pattern.matches((*column)[row]))
                results.emplace_back(_KeyList[row]).append(": ").append(_WordList[row]);
}

void CWordsDictionary::wordsForKey(const std::string &key, std::vector<std::string> &words) const
{
    for (size_t row = 0; row < _KeyList.size(); ++row)
        if (equalsNoCase(_KeyList[row], key))
            words.push_back(_WordList[row]);
}

std::string CWordsDictionary::keyOfResult(const std::string &result)
{
    return result.substr(0, result.find(':'));
}

} // namespace KVMISC
