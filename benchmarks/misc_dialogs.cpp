/*
 * Measures the work behind two tools by calling their functions directly, without any window: a
 * scan of two mirrored directory trees, held against the find command, and a glossary search with
 * its sorting, held against a fixed time.
 */
#include "misc/asset_syncer/differences.h"
#include "misc/glossary_browser/look_up.h"
#include "support/goal.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

using namespace KVTEST;

WYX_GOAL(MirrorScan)
{
    const CTempDir dir;
    // Each tree gets 200 folders of 250 files, since number / 250 runs from 0 to 199.
    for (int number = 0; number < 50'000; ++number)
        for (const std::string root : {"main/", "mirror/"})
            dir.write(root + std::to_string(number / 250) + "/texture_" + std::to_string(number) + ".dds", "");
    const ASSET_SYNCER::CMirrorSettings settings{dir / "main/", dir / "mirror/"};

    const std::vector<double> seconds = bestSecondsInTurns(
        {[&] { ASSET_SYNCER::scanDirectories(settings); },
         [&] {
             // Printing the modification time makes find query every file, not just list names.
             runCommand({"find", "main", "mirror", "-type", "f", "-fprintf", "/dev/null", "%p %T@\\n"}, dir.path());
         }},
        3, EWarmUp::None);
    reportAtMost("asset_syncer, two trees of 50,000 files, times find", seconds[0] / seconds[1], 3);
}

WYX_GOAL(GlossarySearch)
{
    const CTempDir dir;
    std::string sheet = "item ID\tname\n";
    // 7919 shares no factor with 100,000, so every ID occurs once but out of order: 1 gives 7919
    // and 13 gives 2947. The largest product, about 792 million, still fits an int.
    for (int number = 0; number < 100'000; ++number)
        sheet +=
            "item_" + std::to_string(number * 7919 % 100'000) + "\tSword of level " + std::to_string(number) + '\n';
    dir.write("item_words_en.txt", sheet);
    KVMISC::CWordsDictionary dictionary;
    dictionary.init(dir.write("words.cfg", "WordsPath = \"" + dir.path() + "\";\n"));

    const double seconds = bestSeconds(
        [&]
        {
            GLOSSARY_BROWSER::CLookUp found = GLOSSARY_BROWSER::lookUp(dictionary, "sword", false);
            GLOSSARY_BROWSER::sortLines(found.Lines);
        });
    reportAtMost("glossary_browser, 100,000 words that all match, milliseconds", seconds * 1000, 100);
}
