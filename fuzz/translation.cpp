// Translation files: the same bytes read as a table of labels (".uxt"), a string file, a phrase file and a worksheet,
// and each of the last three written again.
#include "input.h"
#include "wyx/misc/translation/i18n.h"
#include "wyx/misc/translation/phrase_file.h"
#include "wyx/misc/translation/string_file.h"
#include "wyx/misc/translation/worksheet.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".txt");
    KVFUZZ::refusing(
        [&]
        {
            KVMISC::CI18N::TLabelTable labels;
            KVMISC::CI18N::loadFileIntoMap(path, labels);
        });
    // Each takes the hash that a comment stores, and then computes every hash afresh.
    for (const bool forceRehash : {false, true})
    {
        KVFUZZ::refusing(
            [&]
            {
                std::vector<STRING_MANAGER::TStringEntry> entries;
                STRING_MANAGER::loadStringFile(path, entries, forceRehash);
                STRING_MANAGER::formatStringFile(entries, forceRehash);
            });
        KVFUZZ::refusing(
            [&]
            {
                std::vector<STRING_MANAGER::TPhraseEntry> phrases;
                STRING_MANAGER::loadPhraseFile(path, phrases, forceRehash);
                STRING_MANAGER::formatPhraseFile(phrases, forceRehash);
            });
    }
    KVFUZZ::refusing(
        [&]
        {
            STRING_MANAGER::TWorksheet worksheet;
            if (STRING_MANAGER::loadExcelSheet(path, worksheet))
                STRING_MANAGER::rehashWorksheet(worksheet);
            STRING_MANAGER::formatWorksheet(worksheet);
        });
    return 0;
}
