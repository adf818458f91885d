// Words sheets ("KIND_words_LANGUAGE.txt"), gathered and searched as glossary_browser does.
#include "input.h"
#include "wyx/misc/translation/words_dictionary.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{

// Set once by LLVMFuzzerInitialize, which libFuzzer calls before the first input; the runs only
// read it.
std::string ConfigPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The folder is the one that each run writes its sheet into, and "en" matches the ending of
    // item_words_en.txt, so the two must change together.
    const std::string config = "WordsPath = \"" + KVFUZZ::inputFolder() + "\";\nLanguageCode = \"en\";\n";
    ConfigPath = KVFUZZ::writeNamedInputFile(reinterpret_cast<const uint8_t *>(config.data()), config.size(),
                                             "glossary_browser.cfg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::writeNamedInputFile(data, size, "item_words_en.txt");
    KVFUZZ::refusing(
        []
        {
            // Built anew for each input, once the sheet is on disk, so that this object carries no
            // entries over from the run before.
            KVMISC::CWordsDictionary dictionary;
            if (!dictionary.init(ConfigPath))
                return;
            std::vector<std::string> results;
            for (const std::string_view text : {"a", "^e", "n$", "^item$"})
                dictionary.search(std::string(text), results);
            std::vector<std::string> words;
            for (const std::string &result : results)
                dictionary.wordsForKey(KVMISC::CWordsDictionary::keyOfResult(result), words);
        });
    return 0;
}
