/*
 * Exercises a browser for glossary entries, from loading its dictionary to searching, listing and
 * copying a key. The dictionary is loaded first and handed to the dialog, which the test then
 * works through its text field, list and buttons, reading the rows back after each step. These
 * steps build on one another, since the filter and the search text carry over. A separate test
 * fixes the order in which result lines are sorted.
 */
#include "misc/glossary_browser/browser_dialog.h"
#include "misc/glossary_browser/look_up.h"
#include "support/temp_dir.h"
#include "support/ui/desktop.h"
#include "wyx/misc/translation/words_dictionary.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace GLOSSARY_BROWSER;
using namespace KVTEST;
using testing::Contains;
using GlossaryBrowser = CDesktopTest;

TEST_F(GlossaryBrowser, SearchesAsTheUserTypesAndCopiesTheSelectedKey)
{
    const CTempDir dir;
    // The configuration file and the words folder it names are looked up from the working
    // directory, so this has to come before loading. The first attempt finds neither and must end
    // in a single message.
    const CWorkingDir inside(dir.path());
    KVMISC::CWordsDictionary dictionary;
    EXPECT_FALSE(loadDictionary(dictionary));
    EXPECT_EQ(Messages, TTexts{"Can't init dictionary, see reason in log.log"});

    dir.write("glossary_browser.cfg", "WordsPath = \"words\";\n");
    // The names are stored with one byte per accented letter and come out below as "épée". The
    // final e is written \x65 because a plain e is a hexadecimal digit and would be read as part
    // of the escape before it.
    dir.write("words/item_words_en.txt", "id\tname\nSword_b\t\xE9p\xE9\x65\nsword_lvl2\told\nsword_a\tblade\n");
    ASSERT_TRUE(loadDictionary(dictionary));
    CGlossary_browserDlg dialog(dictionary);
    dialog.show();
    auto *text = dialog.findChild<QLineEdit *>();
    auto *list = dialog.findChild<QListView *>();
    // Reads the rows from the model, so rows scrolled out of sight count too.
    const auto lines = [&]
    {
        TTexts shown;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            shown.push_back(list->model()->index(row, 0).data().toString().toStdString());
        return shown;
    };

    // Typing starts a search only from the third character on: "sw" lists nothing, "swo" does.
    QTest::keyClicks(text, "sw");
    EXPECT_EQ(lines(), TTexts{});
    QTest::keyClicks(text, "o");
    EXPECT_EQ(lines(), (TTexts{"sword_a: blade", "Sword_b: épée"}));
    // The count takes in the hidden entry: sword_a and Sword_b are listed, while sword_lvl2 is the
    // third.
    EXPECT_THAT(labels(dialog), Contains("3 results found for \"swo\". Results containing \"lvl\" not shown"));
    button(dialog, "Show old-style \"lvl\" sheets").click();
    EXPECT_EQ(lines().size(), 3u);

    text->setText("ép");
    // Return searches even for two characters. The match is in the name, "épée", so names are
    // searched as well as keys.
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(lines(), TTexts{"Sword_b: épée"});
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Sword_b");
    EXPECT_THAT(labels(dialog), Contains("\"Sword_b\" copied into the clipboard"));

    button(dialog, "Clear").click();
    EXPECT_EQ(lines(), TTexts{});
    // Searching for an empty text gives the placeholder row, not the whole dictionary.
    button(dialog, "Find").click();
    EXPECT_EQ(lines(), TTexts{"<no result>"});
    button(dialog, "File List").click();
    EXPECT_EQ(lines(), TTexts{"words/item_words_en.txt"});
}

TEST(GlossaryBrowserSort, FoldsOnlyAsciiCaseAndKeepsLinesThatFoldAlikeInTheirOrder)
{
    // Unfolded, "AB" and "Z" would come before "["; bytes above 127 compare unsigned, after every ASCII letter; a
    // zero byte is less than any other, and the long lines fold alike as far as the shorter of them goes.
    TTexts lines{"b",
                 "Ab",
                 "\xC3\xA9t\xC3\xA9",
                 "ab",
                 "B",
                 "a",
                 "[",
                 "AB",
                 "",
                 "Z",
                 "ab",
                 "Sword of the North",
                 "sword of the northern",
                 "SWORD OF THE NORTH",
                 std::string("a\0", 2)};
    // "[" lies between "Z" and "a" in ASCII, so it comes first only if letters are folded to lower
    // case. "Ab", "ab", "AB", "ab" keep the order they are given in, which takes a stable sort.
    // The string with a zero byte is built with its length, as the literal alone would end at that
    // byte.
    sortLines(lines);
    EXPECT_EQ(lines,
              (TTexts{"", "[", "a", std::string("a\0", 2), "Ab", "ab", "AB", "ab", "b", "B", "Sword of the North",
                      "SWORD OF THE NORTH", "sword of the northern", "Z", "\xC3\xA9t\xC3\xA9"}));
}
