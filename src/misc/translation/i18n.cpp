#include "wyx/misc/translation/i18n.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <set>
#include <utility>

namespace KVMISC
{

namespace
{

constexpr const char *LanguageNameLabel = "LanguageName";
constexpr const char *TranslationExtension = ".uxt";

struct CTranslations
{
    CI18N::TLabelTable Main;
    CI18N::TLabelTable Fallback;
    std::string LanguageCode;
    bool LanguageLoaded = false;
    CI18N::ITextLoader *Loader = nullptr;
    std::set<std::string> ReportedLabels;
    ucstring Placeholder;
};

CTranslations &translations()
{
    static CTranslations state;
    return state;
}

bool parseEntries(const ucstring &text, const std::string &fileName, CI18N::TLabelTable &table)
{
    std::string lastLabel = "nothing";
    const CI18N::TPosition end = text.end();
    for (CI18N::TPosition position = text.begin(); position != end; CI18N::skipBlanks(position, end))
    {
        CI18N::skipBlanks(position, end);
        std::string label;
        if (!CI18N::parseLabel(position, end, label))
        {
            kvwarning("I18N: Error reading label field in %s. Stop reading after %s.", fileName.c_str(),
                      lastLabel.c_str());
            return false;
        }
        lastLabel = label;

        CI18N::skipBlanks(position, end);
        ucstring translation;
        if (!CI18N::parseMarkedString('[', ']', position, end, translation))
        {
            kvwarning("I18N: Error reading text for label %s in %s. Stop reading.", label.c_str(), fileName.c_str());
            return false;
        }
        if (!table.emplace(label, std::move(translation)).second)
            kvwarning("I18N: Error in %s, the label %s exists twice !", fileName.c_str(), label.c_str());
    }
    return true;
}

} // namespace

const std::vector<std::string> &CI18N::getLanguageCodeList()
{
    static const std::vector<std::string> codes = {"en", "fr", "de", "ru"};
    return codes;
}

const std::vector<ucstring> &CI18N::getLanguageNameList()
{
    static const std::vector<ucstring> names = {"English", "French", "German", "Russian"};
    return names;
}

void CI18N::setTextLoader(ITextLoader *loader)
{
    translations().Loader = loader;
}

void CI18N::loadLanguage(const std::string &languageCode, const std::string &fallbackCode)
{
    CTranslations &state = translations();
    // What was merged before the first language stays.
    if (std::exchange(state.LanguageLoaded, true))
        state.Main.clear();
    state.LanguageCode = languageCode;
    loadFileIntoMap(languageCode + TranslationExtension, state.Main);

    state.Fallback.clear();
    if (!fallbackCode.empty())
        loadFileIntoMap(fallbackCode + TranslationExtension, state.Fallback);
}

bool CI18N::loadFileIntoMap(const std::string &fileName, TLabelTable &table)
{
    ucstring text;
    try
    {
        if (ITextLoader *loader = translations().Loader)
            loader->loadText(fileName, text);
        else
            readTextFile(fileName, text);
    }
    catch (const EStream &error)
    {
        kvwarning("I18N: %s", error.what());
        return false;
    }

    stripComments(text);
    if (!parseEntries(text, fileName, table))
        return false;
    if (!table.contains(LanguageNameLabel))
        kvwarning("I18N: In file %s, missing LanguageName translation (should be first in file)", fileName.c_str());
    return true;
}

void CI18N::loadFromFilename(const std::string &fileName, bool reload)
{
    TLabelTable entries;
    if (!loadFileIntoMap(fileName, entries))
        return;
    for (auto &[label, text] : entries)
    {
        const bool isNew = translations().Main.insert_or_assign(label, std::move(text)).second;
        if (!isNew && !reload)
            kvwarning("I18N: Error in %s, the label %s exist twice !", fileName.c_str(), label.c_str());
    }
}

const ucstring &CI18N::get(const std::string &label)
{
    static const ucstring emptyText;
    if (label.empty())
        return emptyText;

    CTranslations &state = translations();
    if (const auto found = state.Main.find(label); found != state.Main.end())
        return found->second;
    if (state.ReportedLabels.insert(label).second)
        kvwarning("I18N: The string %s did not exist in language %s (display once)", label.c_str(),
                  state.LanguageCode.c_str());
    if (const auto found = state.Fallback.find(label); found != state.Fallback.end())
        return found->second;

    state.Placeholder.fromString("<NotExist:" + label + '>');
    return state.Placeholder;
}

bool CI18N::hasLabel(const std::string &label)
{
    return label.empty() || translations().Main.contains(label) || translations().Fallback.contains(label);
}

ucstring CI18N::currentLanguageName()
{
    return get(LanguageNameLabel);
}

std::string CI18N::currentLanguageCode()
{
    return translations().LanguageCode;
}

} // namespace KVMISC
