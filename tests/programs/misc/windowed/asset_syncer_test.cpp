/*
 * Checks how a mirror tree is compared with a main tree and brought in line with it, both by
 * calling scanDirectories and synchronise and by clicking through the dialog. A test builds the
 * trees with put, gets its settings from start and reads the differences as short texts from scan.
 * Files count as modified by their dates or, with BinaryCompare on, by their contents where the
 * dates differ. Even a scan may then write, as it gives a mirror file of equal content the main
 * file's date. Several tests use links to check that no write reaches the main tree.
 */
#include "misc/asset_syncer/syncer_dialog.h"
#include "support/temp_dir.h"
#include "support/ui/desktop.h"
#include "wyx/platform/file_system.h"

#include <QHeaderView>
#include <QMimeDatabase>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

using namespace ASSET_SYNCER;
using namespace KVTEST;
using testing::HasSubstr;

namespace
{

class AssetSyncer : public CDesktopTest
{
protected:
    // Seconds since the epoch. As the default date of put, it makes a file put in both trees
    // without a time count as unchanged. File status gives nanoseconds, hence the factor
    // 1'000'000'000LL in the checks, whose type also keeps the product from overflowing an int.
    static constexpr int Noon = 1'000'000'000;

    void put(const std::string &name, const std::string &content, int time = Noon)
    {
        // The date is set after the writing, which would otherwise leave the current time.
        KVPLATFORM::setModificationTime(Dir.write(name, content), time);
    }

    // Writes config.cfg anew and loads it, so one test can compare the same trees under several
    // settings. An exception from the settings passes through to the caller, which the tests of
    // refused paths rely on.
    CMirrorSettings start(const std::string &chosen = "main", const std::string &extraConfig = "")
    {
        // The operator / binds tighter than +, so each path is complete before the pieces are
        // joined. extraConfig comes last, where a second BinaryCompare overrides the 0 before it.
        CMirrorSettings settings = CMirrorSettings::load(
            Dir.write("config.cfg", "MainDirectory = \"" + Dir / "main" + "\";\nMirrorDirectory = \"" + Dir / "mirror" +
                                        "\";\nLogDirectory = \"" + Dir.path() +
                                        "\";\nIgnoreDirectory = \"\";\nBinaryCompare = 0;\n" + extraConfig));
        settings.choosePath(Dir / chosen);
        settings.readIgnoreList();
        return settings;
    }

    /// Each name after 'M', 'A' or 'R'.
    static TTexts scan(const CMirrorSettings &settings)
    {
        const CDifferences found = scanDirectories(settings);
        TTexts names = found.Errors;
        // The kind picks its letter out of "MAR", so this relies on Modified, Added and Removed
        // being 0, 1 and 2. The brackets join the space to the name first; a char plus a char
        // would only be a number.
        for (const TDifferenceKind kind : {Modified, Added, Removed})
            for (const CMirrorEntry &entry : found.Entries[kind])
                names.push_back("MAR"[kind] + (' ' + entry.Name));
        return names;
    }

    /// Selects the files of a kind and clicks the first check box.
    static void tickAll(QWidget &dialog, const QString &kind)
    {
        // Needs a shown dialog and at least one file of the kind, as topLevelItem(0) is null for
        // an empty list. The click goes to the viewport, which receives the mouse events of an
        // item view, 10 pixels into the first row, where its check box is. As that row is
        // selected, the tick goes to all the selected rows.
        button(dialog, kind).click();
        auto *list = dialog.findChild<QTreeWidget *>();
        list->selectAll();
        const QRect first = list->visualItemRect(list->topLevelItem(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, {first.left() + 10, first.center().y()});
    }

    // Holds main and mirror side by side, with config.cfg and the log asset_syncer.txt next to
    // them, outside both scanned trees.
    CTempDir Dir;
};

/// Local time is UTC while it lives.
class CUtcZone
{
public:
    CUtcZone()
    {
        // The value is copied because setenv may overwrite or free the text that getenv points to.
        if (const char *zone = std::getenv("TZ"))
            _Earlier = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~CUtcZone()
    {
        // A TZ that was not set before is removed again, not left with a value. The tzset that
        // follows makes the C library take up the change.
        if (_Earlier)
            setenv("TZ", _Earlier->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time, perhaps while another object still counts on UTC.
    CUtcZone(const CUtcZone &) = delete;
    CUtcZone &operator=(const CUtcZone &) = delete;

private:
    std::optional<std::string> _Earlier;
};

} // namespace

TEST_F(AssetSyncer, TakesTheConfigurationOfTheWorkingFolderFirst)
{
    Dir.makeDir("bin");
    const CTempDir elsewhere;
    {
        const CWorkingDir inside(Dir.path());
        // With no configuration in the working folder, the answer is the path beside the program,
        // whether or not a file is there.
        EXPECT_EQ(CMirrorSettings::findConfig("/opt/bin/asset_syncer"), "/opt/bin/config.cfg");
        // The name is also found in another case, and is returned as it is spelled on disk.
        Dir.write("Config.CFG", "");
        EXPECT_EQ(CMirrorSettings::findConfig("/opt/bin/asset_syncer"), "Config.CFG");
    }
    const CWorkingDir inside(elsewhere.path());
    EXPECT_EQ(CMirrorSettings::findConfig(Dir / "bin/asset_syncer"), Dir / "bin/config.cfg");
}

TEST_F(AssetSyncer, ScanSortsFilesByDateAndExactName)
{
    for (const char *name : {"close", "later", "earlier", "sub/Case", "Skipped", "x.log", "CVS/Root"})
        put(std::string("main/") + name, "a");
    // The entry is in lower case and ends in \r\n, yet has to hide Skipped. The list itself, x.log
    // and CVS/Root stay out of the scan without being named in it.
    put("main/ignore_list.txt", "skipped\r\n");
    // Dates 2 seconds apart count as equal, so close is not listed although its content differs,
    // while 3 seconds in either direction are a change.
    put("mirror/close", "b", Noon + 2);
    put("mirror/later", "b", Noon + 3);
    put("mirror/earlier", "a", Noon - 3);
    put("mirror/sub/case", "a");

    EXPECT_EQ(scan(start()), (TTexts{"M earlier", "M later", "A sub/Case", "R sub/case"}));
    // The chosen path may lead into the mirror and may name a file; the scan is then limited to
    // sub in both trees.
    EXPECT_EQ(scan(start("main/../mirror/sub/case")), (TTexts{"A sub/Case", "R sub/case"}));
    // Contents are read where the dates differ. The file earlier holds the same text in both
    // trees, so it is no longer listed, and its mirror file gets the date of the main file, as the
    // next check shows.
    EXPECT_EQ(scan(start("main", "BinaryCompare = \"True\";")), (TTexts{"M later", "A sub/Case", "R sub/case"}));
    EXPECT_EQ(KVPLATFORM::getFileStatus(Dir / "mirror/earlier")->ModificationTime, Noon * 1'000'000'000LL);
}

TEST_F(AssetSyncer, DatesCenturiesApartDiffer)
{
    // Each date fits in 64-bit nanoseconds, but they lie 11'314'646'400 seconds apart. That is
    // about 1.13e19 ns, more than the 9.22e18 a signed 64-bit value can hold, so a plain
    // subtraction would overflow.
    KVPLATFORM::setModificationTime(Dir.write("main/old", "a"), -2'100'000'000);  // 1903
    KVPLATFORM::setModificationTime(Dir.write("mirror/old", "a"), 9'214'646'400); // 2262
    EXPECT_EQ(scan(start()), (TTexts{"M old"}));
}

TEST_F(AssetSyncer, OffersNoDeletionWhenTheMainTreeCannotBeRead)
{
    const auto refusal = [&](const std::string &chosen, const char *reason)
    { EXPECT_THAT([&] { start(chosen); }, testing::ThrowsMessage<std::exception>(HasSubstr(reason))); };
    // There is no main directory yet. Without a refusal, the whole mirror would look removed.
    put("mirror/loop", "a");
    refusal("mirror", "MainDirectory");

    // A link to itself is there but can't be followed. The scan reports it and must not offer
    // mirror/loop for removal, as that may be the only readable copy.
    std::filesystem::create_symlink("loop", Dir.makeDir("main") + "/loop");
    EXPECT_THAT(scan(start()), testing::ElementsAre(HasSubstr("Can't read " + Dir / "main/loop")));
    refusal("nowhere", " is not a directory nor a file.");
    refusal("main/..", " is not a sub directory of ");
}

TEST_F(AssetSyncer, OkMakesTheTreesEqualAndCancelChangesNothing)
{
    put("main/Big", std::string(1025, 'x'));
    put("main/small", "new");
    put("main/New/Deep/File", "deep");
    put("mirror/Big", "old", 0);
    put("mirror/small", "old", 0);
    put("mirror/gone", "old");

    // Cancel goes first: the scan that opens the second round finds the same four differences only
    // if the first round changed nothing.
    for (const QString last : {"Cancel", "&Ok"})
    {
        EXPECT_EQ(scan(start()), (TTexts{"M Big", "M small", "A New/Deep/File", "R gone"}));
        CAsset_syncerDlg dialog(start());
        dialog.show();
        for (const char *kind : {"Modified files", "Added files"})
        {
            // Updating keeps the ticked names for Ok while the list changes to another kind.
            tickAll(dialog, kind);
            button(dialog, "&Update files").click();
        }
        // No update follows here, so Ok also has to take the ticks of the list still shown.
        tickAll(dialog, "Removed files");
        EXPECT_FALSE(button(dialog, "Ignore files").isEnabled());
        button(dialog, last).click();
    }

    EXPECT_EQ(Dir.files("mirror"), (TTexts{"Big", "New/Deep/File", "small"}));
    EXPECT_EQ(scan(start("main", "BinaryCompare = 1;")), TTexts{});
    const std::string at = " file : " + Dir / "mirror/";
    EXPECT_EQ(Dir.readText("asset_syncer.txt"),
              "Modified" + at + "Big\nModified" + at + "small\nAdded" + at + "New/Deep/File\nRemoved" + at + "gone\n");
}

TEST_F(AssetSyncer, ListsEachChangeWithItsSizesDatesAndType)
{
    // Dates are local: in UTC, Noon is 9 September 2001 at 01:46:40, and the mirror's file was written at 01:03.
    const CUtcZone utc;
    // Sizes are rounded up to whole KB: 1025 bytes show as 2 KB, and the 3 bytes of the mirror's
    // file as 1 KB.
    put("main/notes.txt", std::string(1025, 'x'));
    // 2620 seconds are 43 minutes and 40 seconds, which takes 01:46:40 back to 01:03:00.
    put("mirror/notes.txt", "old", Noon - 2620);
    // The modified files come first, listed once.
    CAsset_syncerDlg dialog(start());
    dialog.show();

    const auto *list = dialog.findChild<QTreeWidget *>();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    TTexts texts;
    for (int column = 0; column < list->columnCount(); ++column)
        texts.push_back(list->topLevelItem(0)->text(column).toStdString());
    // MatchExtension looks at the name alone, so no such file has to be in the working folder. The
    // description depends on the installed MIME database, so it is asked for here instead of being
    // written out.
    const std::string type =
        QMimeDatabase().mimeTypeForFile("notes.txt", QMimeDatabase::MatchExtension).comment().toStdString();
    // If the database had no description, an empty column would pass the comparison and prove
    // nothing.
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(texts, (TTexts{"notes.txt", "2 KB", "1 KB", "9/9/2001 1:46", "9/9/2001 1:03", type}));
}

TEST_F(AssetSyncer, AClickOnATickedBoxOfTheSelectionUnticksItAll)
{
    for (const char *name : {"a", "b", "c"})
        put(std::string("main/") + name, "new");
    CAsset_syncerDlg dialog(start());
    dialog.show();
    tickAll(dialog, "Added files");
    auto *list = dialog.findChild<QTreeWidget *>();
    const auto states = [&]
    {
        std::vector<Qt::CheckState> found;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            found.push_back(list->topLevelItem(row)->checkState(0));
        return found;
    };
    EXPECT_EQ(states(), std::vector(3, Qt::Checked));
    // The three rows are still selected from tickAll, so one click on a box reaches them all.
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, {first.left() + 10, first.center().y()});
    EXPECT_EQ(states(), std::vector(3, Qt::Unchecked));
}

TEST_F(AssetSyncer, SortsIgnoresAndReportsAFailedCopy)
{
    put("main/ignore_list.txt", "m\n");
    put("main/A", std::string(10240, 'x'));
    put("main/Z", std::string(1025, 'x'));
    put("main/vanishes", "new");
    put("mirror/vanishes", "old", 0);
    CAsset_syncerDlg dialog(start());
    dialog.show();

    tickAll(dialog, "Added files");
    auto *list = dialog.findChild<QTreeWidget *>();
    // The first click on the size header sorts upwards, the second downwards. Compared as text, 10
    // KB would come before 2 KB, so the order has to follow the sizes.
    for (const char *top : {"2 KB", "10 KB"})
    {
        QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, {list->columnViewportPosition(1) + 20, 5});
        EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), top);
    }
    // The ticked A and Z join the ignore list in lower case, sorted around the m it already held.
    button(dialog, "Ignore files").click();
    tickAll(dialog, "Modified files");
    // Removed only after the scan and the ticking, so that the copy fails when Ok runs it. The
    // mirror's file must then keep its date of 0.
    Dir.remove("main/vanishes");
    button(dialog, "&Ok").click();

    EXPECT_EQ(Dir.readText("main/ignore_list.txt"), "a\nm\nz\n");
    EXPECT_EQ(Messages, TTexts{"Can't copy file " + Dir / "main/vanishes" + " in file " + Dir / "mirror/vanishes"});
    EXPECT_TRUE(dialog.hasFailed());
    EXPECT_EQ(KVPLATFORM::getFileStatus(Dir / "mirror/vanishes")->ModificationTime, 0);
}

TEST_F(AssetSyncer, LeavesListedAFileThatTheIgnoreListCannotName)
{
    // Stored a name a line, it would come back as "a" and "maps/zone.bin".
    put("main/a\nmaps/zone.bin", "new");
    put("main/maps/zone.bin", "new");
    put("mirror/maps/zone.bin", "old", 0);
    {
        CAsset_syncerDlg dialog(start());
        dialog.show();
        tickAll(dialog, "Added files");
        button(dialog, "Ignore files").click();
        // The refused file stays in the list. Ok must then neither copy it nor hide maps/zone.bin,
        // which the last scan shows by listing both.
        EXPECT_EQ(dialog.findChild<QTreeWidget *>()->topLevelItemCount(), 1);
        button(dialog, "&Ok").click();
        EXPECT_TRUE(dialog.hasFailed());
    }
    EXPECT_EQ(Messages,
              TTexts{"Can't ignore " + std::string("a\nmaps/zone.bin") + ": the ignore list holds one name a line"});
    EXPECT_EQ(scan(start()), (TTexts{"M maps/zone.bin", "A a\nmaps/zone.bin"}));
}

TEST_F(AssetSyncer, RefusesFoldersThatLieOneInsideTheOther)
{
    put("data/main/keep", "precious");
    // What counts is whether the two compared folders overlap, not the two roots. With the roots
    // data and data/mirror, choosing data/textures compares it with data/mirror/textures, which
    // lies apart from it, while choosing data compares the roots themselves.
    const struct
    {
        const char *Main;
        const char *Mirror;
        const char *Chosen;
        bool Refused;
    } cases[] = {{"data/main", "data", "data", true},
                 {"data", "data/mirror", "data", true},
                 {"data", "data/", "data", true},
                 {"data/main", "data", "data/textures", false},
                 {"data", "data/mirror", "data/textures", false}};
    for (const auto &[main, mirror, chosen, refused] : cases)
    {
        // A path that does not exist is refused for that reason, so the chosen folder is made
        // first.
        Dir.makeDir(chosen);
        CMirrorSettings settings = CMirrorSettings::load(
            Dir.write("config.cfg", "MainDirectory = \"" + Dir / main + "\";\nMirrorDirectory = \"" + Dir / mirror +
                                        "\";\nLogDirectory = \"\";\nIgnoreDirectory = \"\";\nBinaryCompare = 0;\n"));
        if (refused)
            EXPECT_THAT([&] { settings.choosePath(Dir / chosen); },
                        testing::ThrowsMessage<std::exception>(HasSubstr("lie one inside the other")))
                << main << " and " << mirror;
        else
            EXPECT_NO_THROW(settings.choosePath(Dir / chosen)) << main << " and " << mirror;
    }
}

TEST_F(AssetSyncer, ChangesNothingInTheMainTreeThroughALinkOfTheMirror)
{
    put("main/renamed/keep", "precious");
    put("main/other", "precious");
    put("main/linked", "new", Noon + 10);
    std::filesystem::create_directories(Dir / "mirror");
    // A relative target is resolved from the folder of the link, here mirror. Through these three
    // links, deleting old/keep, copying to linked and copying to dangling would delete, overwrite
    // and create a file in the main tree.
    std::filesystem::create_directory_symlink("../main/renamed", Dir / "mirror/old");
    std::filesystem::create_symlink("../main/other", Dir / "mirror/linked");
    put("main/dangling", "new");
    std::filesystem::create_symlink("../main/missing", Dir / "mirror/dangling");

    const CMirrorSettings settings = start();
    EXPECT_EQ(scan(settings), (TTexts{"M linked", "A dangling", "A other", "A renamed/keep", "R old/keep"}));
    struct CQuiet : KVMISC::IProgressCallback
    {
        void progress(float) override {}
    } quiet;
    TTexts failures;
    // The lists stand in the order of the kinds: modified, added, removed.
    synchronise(settings, {TTexts{"linked"}, TTexts{"dangling"}, TTexts{"old/keep"}}, quiet,
                [&](const std::string &text) { failures.push_back(text); });

    EXPECT_EQ(Dir.readText("main/renamed/keep"), "precious");
    // Now linked has the content of main/other and a later date, the case where a binary scan sets
    // the date of the mirror's file. Through the link, that would be the date of main/other.
    put("main/linked", "precious", Noon + 10);
    scan(start("main", "BinaryCompare = 1;"));
    EXPECT_EQ(KVPLATFORM::getFileStatus(Dir / "main/other")->ModificationTime, Noon * 1'000'000'000LL);
    EXPECT_EQ(Dir.readText("main/other"), "precious");
    EXPECT_FALSE(std::filesystem::exists(Dir / "main/missing"));
    EXPECT_EQ(failures, (TTexts{"Can't copy file " + Dir / "main/linked" + " in file " + Dir / "mirror/linked" +
                                    ": it lies in the main tree",
                                "Can't copy file " + Dir / "main/dangling" + " in file " + Dir / "mirror/dangling" +
                                    ": it lies in the main tree",
                                "Can't delete the file " + Dir / "mirror/old/keep" + ": it lies in the main tree"}));
}

TEST_F(AssetSyncer, SynchronisesAMirrorThatLiesInsideTheMainRoot)
{
    put("data/textures/new", "new");
    put("data/textures/changed", "new");
    put("data/mirror/textures/changed", "old", 0);
    put("data/mirror/textures/gone", "old");
    put("data/textures/same", "same");
    put("data/mirror/textures/same", "same", 0);
    const CMirrorSettings settings = CMirrorSettings::load(Dir.write(
        "config.cfg", "MainDirectory = \"" + Dir / "data" + "\";\nMirrorDirectory = \"" + Dir / "data/mirror" +
                          "\";\nLogDirectory = \"\";\nIgnoreDirectory = \"\";\nBinaryCompare = 0;\n"));
    CMirrorSettings chosen = settings;
    // This folder lies in both roots. It has to be taken as part of the mirror, which gives
    // textures/ and not mirror/textures/.
    chosen.choosePath(Dir / "data/mirror/textures");
    EXPECT_EQ(chosen.CurrentDirectory, "textures/");
    chosen.choosePath(Dir / "data/textures");
    EXPECT_EQ(scan(chosen), (TTexts{"M textures/changed", "M textures/same", "A textures/new", "R textures/gone"}));

    struct CQuiet : KVMISC::IProgressCallback
    {
        void progress(float) override {}
    } quiet;
    TTexts failures;
    // The file same is left out of the lists, so its dates still differ for the binary scan below,
    // which has to align them without listing it.
    synchronise(chosen, {TTexts{"textures/changed"}, TTexts{"textures/new"}, TTexts{"textures/gone"}}, quiet,
                [&](const std::string &text) { failures.push_back(text); });
    EXPECT_EQ(failures, TTexts{});
    EXPECT_EQ(Dir.files("data/mirror"), (TTexts{"textures/changed", "textures/new", "textures/same"}));
    EXPECT_EQ(Dir.readText("data/mirror/textures/changed"), "new");

    chosen.BinaryCompare = true;
    EXPECT_EQ(scan(chosen), TTexts{});
    EXPECT_EQ(KVPLATFORM::getFileStatus(Dir / "data/mirror/textures/same")->ModificationTime, Noon * 1'000'000'000LL);
}

TEST_F(AssetSyncer, GivesEachFileWithoutExtensionItsOwnType)
{
    // Makefile and zone have no extension to tell them apart, and a.tar.gz and b.gz end alike, so
    // a type remembered by the last extension could be shown for the wrong file.
    for (const char *name : {"Makefile", "zone", "a.tar.gz", "b.gz"})
        put(std::string("main/") + name, "new");
    CAsset_syncerDlg dialog(start());
    dialog.show();
    button(dialog, "Added files").click();

    const auto *list = dialog.findChild<QTreeWidget *>();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
    {
        const QTreeWidgetItem &item = *list->topLevelItem(row);
        EXPECT_EQ(item.text(list->columnCount() - 1).toStdString(),
                  QMimeDatabase().mimeTypeForFile(item.text(0), QMimeDatabase::MatchExtension).comment().toStdString())
            << item.text(0).toStdString();
    }
}

TEST_F(AssetSyncer, LeavesOutAFileWhoseNameHoldsABackslash)
{
    // Read as textures/stone.tga, the name would reach through the mirror's link into the main tree.
    put("main/old/stone.tga", "precious");
    put("main/textures/stone.tga", "new", Noon + 10);
    // Here a backslash is an ordinary character of a file name, so this is a single file in main,
    // beside the folder textures.
    put("main/textures\\stone.tga", "other");
    std::filesystem::create_directories(Dir / "mirror");
    std::filesystem::create_directory_symlink("../main/old", Dir / "mirror/textures");
    put("mirror/gone\\file", "old");

    const CMirrorSettings settings = start();
    const std::string refusal =
        "Can't compare " + Dir / "main/textures\\stone.tga" + ": a '\\' in a file name is read as a separator";
    // The refusal comes as an error ahead of the differences. A mirror file with a backslash in
    // its name is still offered for removal.
    EXPECT_EQ(scan(settings), (TTexts{refusal, "M textures/stone.tga", "A old/stone.tga", "R gone\\file"}));

    struct CQuiet : KVMISC::IProgressCallback
    {
        void progress(float) override {}
    } quiet;
    TPendingNames pending;
    const CDifferences found = scanDirectories(settings);
    // Marks each difference the scan offers, including textures/stone.tga, whose copy would go
    // through the link and overwrite main/old/stone.tga.
    for (const TDifferenceKind kind : {Modified, Added, Removed})
        for (const CMirrorEntry &entry : found.Entries[kind])
            pending[kind].push_back(entry.Name);
    synchronise(settings, pending, quiet, [](const std::string &) {});
    EXPECT_EQ(Dir.readText("main/old/stone.tga"), "precious");
    EXPECT_FALSE(std::filesystem::exists(Dir / "mirror/gone\\file"));
}

TEST_F(AssetSyncer, LeavesTheDateOfAMainFileThatAMirrorFileIsAHardLinkOf)
{
    // The mirror was made of links before main/a became main/b and a new main/a was written.
    put("main/b", "same");
    std::filesystem::create_directories(Dir / "mirror");
    // mirror/a and main/b are now one file under two names and share one date. Its content equals
    // that of the new main/a, dated an hour later, so aligning mirror/a would change the date of
    // main/b as well.
    std::filesystem::create_hard_link(Dir / "main/b", Dir / "mirror/a");
    put("main/a", "same", Noon + 3600);

    EXPECT_EQ(scan(start("main", "BinaryCompare = 1;")), TTexts{"A b"});
    EXPECT_EQ(KVPLATFORM::getFileStatus(Dir / "main/b")->ModificationTime, Noon * 1'000'000'000LL);
}
