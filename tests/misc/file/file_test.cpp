/*
 * Checks the file layer against a real temporary folder: buffered reading and writing, replacement
 * of a target through a temporary file, name splitting, case-insensitive search on disk, copying,
 * moving, dating, watching and listing. Most tests prepare files through the folder helper, run
 * one operation, and then read the bytes or list the folder again, so they judge what reached the
 * disk and not only what a call returned. Several rely on Linux behaviour, such as symbolic links,
 * file names that differ only by case, /dev/full, /dev/fd and /dev/shm. Writers on a temporary
 * file publish their content in close(), so the order of writing, closing and checking matters
 * throughout.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/command/command.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/platform/file_system.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace KVMISC;
using namespace KVTEST;
using testing::ElementsAre;

TEST(FileStreams, ValuesOfAnySizeCrossTheBuffersUnchanged)
{
    const CTempDir dir;
    // At four bytes each the numbers take 160,000 bytes. They are written twice, once value by
    // value and once as a single block, so both ways of crossing a buffer meet in one file.
    std::vector<uint32> numbers(40'000);
    std::iota(numbers.begin(), numbers.end(), 7);
    CBytes expected;
    expected.u8(9);
    for (int copy = 0; copy < 2; ++copy)
    {
        for (const uint32 number : numbers)
            expected.u32(number);
    }

    writeFile(dir / "a.bin",
              [&](COFile &file)
              {
                  // A placeholder that the 9 written after the seek to the beginning replaces. It
                  // shows that seeking back first puts the pending bytes where they belong.
                  file.write(uint8(0));
                  for (const uint32 number : numbers)
                      file.write(number);
                  file.serialArray(numbers.data(), numbers.size());
                  // One byte, then two runs of 40,000 numbers of four bytes: 1 + 160,000 +
                  // 160,000. The position has to count bytes that may still be in the buffer.
                  EXPECT_EQ(file.getPosition(), 320'001);
                  EXPECT_TRUE(file.seek(0, IStream::Begin));
                  file.write(uint8(9));
              });
    ASSERT_EQ(dir.readBytes("a.bin"), expected.bytes());

    const Bytes bytes = expected.bytes();
    // The same reads run under each combination of caching and asynchronous loading, because these
    // change how the bytes are fetched and must not change what is read.
    for (const auto &[cached, async] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}})
    {
        SCOPED_TRACE(testing::Message() << "cached " << cached << ", async " << async);
        CIFile file;
        file.setCacheFileOnOpen(cached);
        file.setAsyncLoading(async);
        // The name on disk is in lower case, so opening also has to find a file by a name in
        // another case.
        ASSERT_TRUE(file.open(dir / "A.BIN"));
        EXPECT_EQ(file.read<uint8>(), 9);
        std::vector<uint32> block(numbers.size());
        file.serialArray(block.data(), block.size());
        EXPECT_EQ(block, numbers);
        for (const uint32 number : numbers)
            ASSERT_EQ(file.read<uint32>(), number);

        EXPECT_TRUE(file.isAtEnd());
        EXPECT_THROW(file.read<uint8>(), EReadError);
        // A position before the beginning is not clamped to 0: the read that follows has to fail
        // instead of returning the first byte.
        file.seek(-1, IStream::Begin);
        EXPECT_THROW(file.read<uint8>(), EReadError);
        // Counted back from the end of 320,001 bytes this is offset 1, where the first number, 7,
        // begins. It also shows that the stream recovers after the failed reads.
        file.seek(-320'000, IStream::End);
        EXPECT_EQ(file.read<uint32>(), 7u);

        // One byte off the numbers, every 16,384th read of a number reaches past the end of the window it starts in.
        file.seek(1, IStream::Begin);
        // The lowest byte of the first number is stored first, so taking it alone gives 7 and
        // leaves the reader at offset 2, in the middle of a number.
        EXPECT_EQ(file.read<uint8>(), 7);
        // 16,384 reads of four bytes make a window of 65,536 bytes, so going on to 140,000 passes
        // the end of two windows.
        for (size_t offset = 2; offset + 4 <= 140'000; offset += 4)
        {
            uint32 number = 0;
            std::memcpy(&number, bytes.data() + offset, 4);
            ASSERT_EQ(file.read<uint32>(), number) << offset;
        }
    }
}

TEST(FileStreams, EveryCutOfARecordIsAnErrorThatNamesTheFile)
{
    const CTempDir dir;
    const std::map<std::string, std::vector<uint16>> record = {{"a", {1, 2}}, {"bc", {}}};
    writeRecord(dir / "whole", record);
    const Bytes whole = CBytes().u32(2).str("a").u32(2).u16(1, 2).str("bc").u32(0);
    ASSERT_EQ(dir.readBytes("whole"), whole);

    // Each proper prefix is tried, from the empty file up to the one that lacks a single byte; the
    // complete record is left out because it would load.
    for (auto end = whole.begin(); end != whole.end(); ++end)
    {
        const std::string path = dir.write("cut", Bytes(whole.begin(), end));
        // The target starts out filled, so the reader meets a container with old entries when the
        // cut stops it.
        auto loaded = record;
        EXPECT_THAT([&] { readRecord(path, loaded); }, testing::ThrowsMessage<EStream>(testing::HasSubstr(path)));
    }
}

TEST(FileStreams, OnlyARegularFileWithContentOpens)
{
    const CTempDir dir;
    // Four ways to have nothing to read: no name, no such file, a file of zero bytes and a folder.
    // Opening them does not throw; the first read does.
    for (const std::string &path : {std::string(), dir / "missing", dir.write("empty", ""), dir.makeDir("folder")})
    {
        CIFile file(path);
        EXPECT_FALSE(file.isOpen()) << path;
        EXPECT_THROW(file.read<uint8>(), EFileNotOpened) << path;
    }
    // The whole-file reader tells an empty file apart from one that fails to open, although the
    // stream itself opens neither.
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
    // An '@' separates an archive from its member elsewhere, but a real path that holds one, in a
    // folder or in the file name, is still opened as a plain file.
    EXPECT_EQ(readWholeFile(dir.write("me@home/icon@2x.png", "plain")), "plain");
}

TEST(FileStreams, LinesAreCutAtTheBufferAndLoseTheirEnds)
{
    const CTempDir dir;
    CIFile file(dir.write("text", "abcde\r\nf"));
    for (const char *expected : {"ab", "cd", "e", "f", ""})
    {
        // Room for two characters and the terminating zero, so abcde comes out as ab, cd and e.
        // The line end after e is dropped without producing an empty line of its own.
        char line[3];
        file.readLine(line, sizeof(line));
        EXPECT_STREQ(line, expected);
    }
    // An empty line between two others is kept, while the line end that closes the last line does
    // not add one more.
    EXPECT_THAT(readLines(dir.write("lines", "a\r\n\nb\n")), ElementsAre("a", "", "b"));
}

TEST(FileStreams, ATemporaryFileReplacesTheTargetOnlyOnClose)
{
    const CTempDir dir;
    const std::string path = dir.write("out", "old");
    {
        // The last argument asks for a temporary file and the second one for appending. This
        // stream is destroyed without close(), which must drop its content even though it was
        // flushed.
        COFile abandoned(path, false, false, true);
        writeText(abandoned, "lost");
        abandoned.flush();
        // The temporary has no name until it takes the target's place, so no kill can leave it behind.
        EXPECT_THAT(dir.files(), ElementsAre("out"));
    }
    // Appending through a temporary has to bring the old content along, because the temporary
    // replaces the whole target: old becomes old+new in one step.
    COFile appended(path, true, false, true);
    writeText(appended, "+new");
    EXPECT_EQ(dir.readText("out"), "old");
    appended.close();
    EXPECT_EQ(dir.readText("out"), "old+new");
    EXPECT_THAT(dir.files(), ElementsAre("out"));

    // 255 bytes is the longest name that common Linux file systems accept, so a temporary name
    // made by adding a suffix such as .tmp0 would not fit. The write has to succeed all the same.
    const std::string longestName(255, 'n');
    writeWholeFile(dir / longestName, "fits");
    EXPECT_EQ(dir.readText(longestName), "fits");
}

TEST(FileStreams, ATemporaryFileKeepsTheLinksAndPermissionsOfTheTarget)
{
    namespace fs = std::filesystem;
    const CTempDir dir;
    const std::string shared = dir.write("shared/out", "old");
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("shared/out", dir / "link");
    // The chain leads to link, and link to shared/out. Renaming a temporary over the name as given
    // would turn the first link into a regular file and leave the shared file old.
    fs::create_symlink("link", dir / "chain");
    // The target of this link does not exist yet; writing through the link has to create it there
    // and keep the link.
    fs::create_symlink("shared/new", dir / "dangling");

    writeWholeFile(dir / "chain", "new");
    writeWholeFile(dir / "dangling", "made");
    EXPECT_EQ(dir.readText("shared/out"), "new");
    EXPECT_EQ(dir.readText("shared/new"), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "link") && fs::is_symlink(dir / "chain") && fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The files that took part in the replacement leave no other name in the folder that the links
    // lead to.
    EXPECT_THAT(dir.files("shared"), ElementsAre("new", "out"));
}

TEST(FileStreams, AWriterKilledAtAnyMomentLeavesOnlyTheOldTarget)
{
    const CTempDir dir;
    const std::string path = dir.write("out", "old");
    // Each child dies after its step, as a kill would stop it there.
    const std::function<void(COFile &)> steps[] = {
        [](COFile &) {},
        [](COFile &file) { writeText(file, std::string(200000, 'x')); },
        [](COFile &file)
        {
            writeText(file, std::string(200000, 'x'));
            file.flush();
        },
    };
    for (const auto &step : steps)
        for (const bool append : {false, true})
        {
            // The statement runs in a child process, so the signal ends only that child. SIGKILL
            // cannot be handled, so no destructor of the stream runs and nothing gets a chance to
            // tidy up.
            EXPECT_EXIT(
                {
                    COFile file(path, append, false, true);
                    step(file);
                    std::raise(SIGKILL);
                },
                testing::KilledBySignal(SIGKILL), "");
            // The parent looks at the same folder after each death, so a leftover of one step
            // would also show up in the later rounds.
            EXPECT_THAT(dir.files(), ElementsAre("out")) << append;
            EXPECT_EQ(dir.readText("out"), "old");
        }
}

TEST(FileStreams, TheNextWriterRemovesTheTemporariesThatDeadWritersLeft)
{
    const CTempDir dir;
    const std::string path = dir.write("out", "old");
    dir.write("out.tmp0", "left by a killed writer");
    dir.write("out.tmp1", "still being written");
    // Its neighbour's writer finished first and freed its number.
    dir.write("out.tmp3", "left by a writer killed beside the others");
    // All three get the same old time, so it is not their age that tells the live one from the
    // dead ones.
    for (const char *name : {"out.tmp0", "out.tmp1", "out.tmp3"})
        ASSERT_TRUE(KVPLATFORM::setModificationTime(dir / name, 1000000000));
    // The lock stands for a writer that is still running. The handle has to stay open until the
    // last check, since closing it would release the lock and make the file look abandoned.
    const auto live = KVPLATFORM::CFileHandle::openForReading(dir / "out.tmp1");
    ASSERT_TRUE(live.tryLock());

    writeWholeFile(path, "new");
    EXPECT_EQ(dir.readText("out"), "new");
    EXPECT_THAT(dir.files(), ElementsAre("out", "out.tmp1"));
}

TEST(FileStreams, AWriterWaitsForTheLockOfItsTemporaryThatASweepHoldsForAMoment)
{
    const CTempDir dir;
    const std::string path = dir.write("out.tmp0", "being written");
    auto sweep = KVPLATFORM::CFileHandle::openForReading(path);
    ASSERT_TRUE(sweep.tryLock());
    // A second handle to the same file in the same process is refused, so the lock belongs to the
    // opened handle and not to the process.
    const auto writer = KVPLATFORM::CFileHandle::openForReading(path);
    EXPECT_FALSE(writer.tryLock());

    std::atomic<bool> locked = false;
    std::thread waiting([&] { locked = writer.lock(); });
    // Gives the thread time to reach lock(), which has to block there and not return false while
    // the sweep holds the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(locked);
    // Closing the handle releases its lock, which lets the waiting thread go on; joining it before
    // the next check makes sure that its result is stored.
    sweep.close();
    waiting.join();
    EXPECT_TRUE(locked);
    // The lock has really passed to the writer: a third handle is now refused in its turn.
    EXPECT_FALSE(KVPLATFORM::CFileHandle::openForReading(path).tryLock());
}

TEST(FileStreams, FailedWritesAreReportedAndCostNothing)
{
    // On Linux each write to /dev/full fails for lack of space. A text this short can wait in the
    // buffer, so the error may first appear when the file is closed, and it must not be lost
    // there.
    EXPECT_THROW(writeWholeFile("/dev/full", "only the last flush notices"), EDiskFullError);

    const CTempDir dir;
    COFile file(dir.write("inside/out", "old"), false, false, true);
    // The stream is already open when its folder moves away, so the path that it has to put its
    // content under no longer leads anywhere when it closes.
    std::filesystem::rename(dir / "inside", dir / "moved");
    // Nothing was renamed: the error is the write's, for the file that could not be given its place, and says why.
    try
    {
        file.close();
        ADD_FAILURE() << "closing into a folder that was moved away succeeded";
    }
    catch (const ERenameError &)
    {
        ADD_FAILURE() << "no temporary was ever named";
    }
    catch (const EWriteError &error)
    {
        EXPECT_EQ(error.FileName, dir / "inside/out");
        EXPECT_EQ(error.ErrorNumber, ENOENT);
    }
    // The old file moved along with its folder and keeps its content, since the new content never
    // took its place.
    EXPECT_EQ(dir.readText("moved/out"), "old");
    EXPECT_THROW(writeWholeFile(dir / "no/such/folder", "x"), EFileNotOpened);

    // A folder that takes the target's place while it is written refuses the rename; the new bytes are kept aside.
    COFile displaced(dir.write("displaced/out", "old"), false, false, true);
    writeText(displaced, "new");
    // A file cannot be renamed over a folder, so once the target has become one the last step has
    // to fail after the temporary got its name.
    dir.remove("displaced/out");
    dir.write("displaced/out/inside", "a folder now");
    EXPECT_THROW(displaced.close(), ERenameError);
    EXPECT_THAT(dir.files("displaced"), ElementsAre("out.tmp0", "out/inside"));
    EXPECT_EQ(dir.readText("displaced/out.tmp0"), "new");
}

TEST(FileStreams, AStreamNamedByItsDescriptorIsWrittenWhereItStands)
{
    // As a shell redirects standard output: appending, and to a file that the program has already written to.
    const CTempDir dir;
    const std::string appended = dir.write("appended", "earlier ");
    const std::string written = dir.write("written", "");
    // Opened without truncation, as each descriptor stands for a stream that belongs to someone
    // else. The test keeps both and closes them itself at the end.
    const int appending = ::open(appended.c_str(), O_WRONLY | O_APPEND);
    const int writing = ::open(written.c_str(), O_WRONLY);
    ASSERT_TRUE(appending >= 0 && writing >= 0);
    // Moves the position of the descriptor to 8. The stream opened on it below has to begin there
    // and not at the start of the file.
    ASSERT_EQ(::write(writing, "printed ", 8), 8);

    writeWholeFile("/dev/fd/" + std::to_string(appending), "output");
    {
        // Its seeks start where it stood, and one that an appended stream could not honour fails.
        COFile stream("/dev/fd/" + std::to_string(writing));
        COFile end("/dev/fd/" + std::to_string(appending));
        // With O_APPEND the system puts each write at the end, whatever the position, so reporting
        // success here would promise a place that the bytes would not go to.
        EXPECT_FALSE(end.seek(0, IStream::Begin));
        writeText(stream, "0utput");
        // The beginning is where the stream took over, offset 8, so the o replaces the 0 of 0utput
        // and leaves the word printed alone.
        EXPECT_TRUE(stream.seek(0, IStream::Begin));
        writeText(stream, "o");
        // Without going back to the end, the descriptor would stay at offset 9 and the direct
        // write below would overwrite the rest of the word output.
        EXPECT_TRUE(stream.seek(0, IStream::End));
        stream.close();
    }
    // The descriptor is still open after the stream was closed, and it continues behind the bytes
    // that the stream wrote.
    ASSERT_EQ(::write(writing, " printed", 8), 8);
    ::close(appending);
    ::close(writing);
    EXPECT_EQ(dir.readText("appended"), "earlier output");
    EXPECT_EQ(dir.readText("written"), "printed output printed");
}

TEST(FileStreams, OpeningsAreRememberedAndLogged)
{
    // These are 41 openings, numbers 0 to 40, and the history holds 40, so the oldest, missing0,
    // has dropped out. Openings that fail are remembered too.
    for (int number = 0; number <= 40; ++number)
        CIFile("missing" + std::to_string(number));
    std::vector<std::string> history;
    CIFile::getOpenHistory(history);
    ASSERT_EQ(history.size(), 40u);
    EXPECT_EQ(history.front(), "missing1");

    CLog log;
    const CLogCapture capture(log);
    ICommand::execute("iFileAccessLogStart", log, true);
    // The braces matter: with parentheses this statement would declare a variable called name
    // instead of opening the file. One name comes twice, so three openings give two entries, with
    // plain counted as 2.
    for (const char *name : {"plain", "a.vpa@member", "plain"})
        CIFile{name};
    ICommand::execute("iFileAccessLogStop", log, true);
    // Opened after the log was stopped, so it must not raise the number of unique files above two.
    CIFile("late");
    ICommand::execute("iFileAccessLogDisplay", log, true);
    EXPECT_TRUE(capture.contains("2,,plain,") && capture.contains("1,a.vpa,member,")) << capture.text();
    EXPECT_TRUE(capture.contains("(2 Unique Files Accessed)"));
}

TEST(FileNames, AreCutAtTheLastSeparatorAndDot)
{
    const struct
    {
        // An '@' or a backslash ends the path when there is no slash. Where a slash is present it
        // decides, so in the last case the backslash stays in the base name. A dot in a folder
        // name, as in dir.old, starts no extension.
        const char *Name, *Path, *Base, *Extension;
    } cases[] = {{"a/b.c.d", "a/", "b.c", "d"},
                 {"dir.old/readme", "dir.old/", "readme", ""},
                 {"a\\B.TGA", "a\\", "B", "TGA"},
                 {"p.vpa@m.txt", "p.vpa@", "m", "txt"},
                 {"a/b\\c.d", "a/", "b\\c", "d"}};
    for (const auto &[name, path, base, extension] : cases)
    {
        EXPECT_EQ(CFile::getPath(name), path);
        EXPECT_EQ(CFile::getBaseName(name), base);
        EXPECT_EQ(CFile::getExtension(name), extension);
    }
}

TEST(FileNames, RelativePathsClimbNoHigherThanTheFirstSeparator)
{
    const struct
    {
        // From /x/y the way to /x/z/f.txt goes up one level and down again. /x and /y/f share
        // nothing but the first separator, which is refused; a null pointer here stands for that
        // refusal, after which the path must be unchanged.
        const char *Base, *Path, *Relative;
    } cases[] = {
        {"/x/y", "/x/z/f.txt", "../z/f.txt"}, {"/x", "/x/", "."}, {"/x/y", "/x", "../"}, {"/x", "/y/f", nullptr}};
    for (const auto &[base, path, relative] : cases)
    {
        std::string result = path;
        EXPECT_EQ(CPath::makeRelativePath(base, result), relative != nullptr);
        EXPECT_EQ(result, relative ? relative : path);
    }
}

TEST(FileHelpers, TheExactSpellingWinsAndOtherwiseTheFirstInByteOrder)
{
    const CTempDir dir;
    // Two names that differ only by case are two files here, which needs a file system that
    // distinguishes case.
    dir.write("Data/Ab.zone", "1");
    dir.write("Data/aB.zone", "2");
    EXPECT_EQ(CFile::findOnDisk(dir / "Data/aB.zone"), dir / "Data/aB.zone");
    // Neither spelling matches exactly, so byte order decides: 'A' comes before 'a', which puts
    // Ab.zone ahead of aB.zone. The backslash counts as a separator.
    EXPECT_EQ(CFile::findOnDisk(dir / "data\\ab.ZONE"), dir / "Data/Ab.zone");
    EXPECT_FALSE(CFile::pathExists(dir / "data/new"));
    // A new output goes into the existing folder, whatever case it was asked for in, but keeps its
    // own file name as given.
    EXPECT_EQ(CFile::getOutputPath(dir / "DATA/New"), dir / "Data/New");
    dir.write("Data/NEW", "3");
    EXPECT_TRUE(CFile::pathExists(dir / "data/new"));

    // Of two folders that differ only by case, the one that holds the file is taken, even past an exact spelling.
    dir.write("DATA/only.zone", "4");
    // Data, DATA and data now exist side by side, so the search has to follow each of them before
    // it can say that a file is missing.
    dir.write("data/twin/only.tga", "5");
    EXPECT_EQ(CFile::findOnDisk(dir / "data/ONLY.zone"), dir / "DATA/only.zone");
    EXPECT_EQ(CFile::findOnDisk(dir / "Data/Twin/only.tga"), dir / "data/twin/only.tga");
    EXPECT_EQ(readWholeFile(dir / "Data/twin/ONLY.tga"), "5");
    EXPECT_FALSE(CFile::findOnDisk(dir / "Data/twin/none"));

    // An output takes its exact name, also beside a folder that has that name in another case.
    dir.makeDir("Data/Out");
    writeWholeFile(dir / "Data/out", "file");
    EXPECT_EQ(dir.readText("Data/out"), "file");
}

TEST(FileHelpers, AnOutputReplacesTheFileThatItsNameOpens)
{
    const CTempDir dir;
    dir.write("Data/pic.tga", "1");
    dir.makeDir("Data/Out");
    const struct
    {
        const char *Output;
        const char *Existing;
        bool Replaces;
    } cases[] = {
        {"Data/pic.tga", "Data/pic.tga", true},      {"DATA/pic.tga", "Data/pic.tga", true},
        {"Data/pic.tga", "data/PIC.tga", true},      {"Data\\Out/../pic.tga", "Data/pic.tga", true},
        {"Data/PIC.tga", "Data/pic.tga", false},     {"Data/new.tga", "Data/new.tga", false},
        {"Data/Out/pic.tga", "Data/pic.tga", false},
    };
    for (const auto &[output, existing, replaces] : cases)
        EXPECT_EQ(CFile::wouldReplace(dir / output, dir / existing), replaces) << output << " over " << existing;
}

TEST(FileHelpers, OutputsOfOneRunReplaceTheirOtherSpellingUnlessTheyTwinEachOther)
{
    const CTempDir dir;
    dir.write("Data/Pic.tga", "1");
    dir.write("Data/twin.out", "2");
    // Two of these differ only by case. If both took the spelling of the existing twin.out, one
    // would overwrite the other, so each keeps its own name. The first has no such twin and takes
    // over the existing spelling, Pic.tga. Results come in the order of the outputs.
    const std::vector<std::string> outputs = {dir / "data/pic.TGA", dir / "data/Twin.out", dir / "DATA/new",
                                              dir / "data/TWIN.out"};
    EXPECT_EQ(CFile::findOutputsOnDisk(outputs), (std::vector<std::string>{dir / "Data/Pic.tga", dir / "Data/Twin.out",
                                                                           dir / "Data/new", dir / "Data/TWIN.out"}));
}

TEST(FileHelpers, CopiesAndMovesNeverLoseAFile)
{
    const CTempDir dir;
    const std::string first = dir.write("first", "11");
    const std::string second = dir.write("second", "22");
    // The target comes first and the source second. With the last argument true an existing target
    // is refused.
    EXPECT_FALSE(CFile::copyFile(second, first, true));
    // Another spelling of the source itself: opening it for writing could empty the file before it
    // was read.
    EXPECT_FALSE(CFile::copyFile(dir / "./first", first));
    EXPECT_FALSE(CFile::moveFile(second, first));
    // After three refused operations both files still have their own content.
    EXPECT_EQ(dir.readText("first") + dir.readText("second"), "1122");
    EXPECT_FALSE(CFile::thoroughFileCompare(first, second, 2));

    EXPECT_TRUE(CFile::copyFile(second, first));
    EXPECT_TRUE(CFile::thoroughFileCompare(first, second, 2));
    EXPECT_TRUE(CFile::makeDirectoryTree(dir / "a/b/"));
    // False reports that nothing had to be created, so the result tells a new folder from one that
    // was already there.
    EXPECT_FALSE(CFile::makeDirectoryTree(dir / "a/b"));
    EXPECT_TRUE(CFile::moveFile(dir / "a/b/moved", first));
    EXPECT_THAT(dir.files(), ElementsAre("a/b/moved", "second"));

    dir.write("log000.txt", "");
    // The number goes between the name and its extension, and 000 is taken, so the next free one
    // is 001.
    EXPECT_EQ(CFile::findNewFile(dir / "log.txt"), dir / "log001.txt");
}

TEST(FileHelpers, AMoveToAnotherFileSystemLeavesWhatItFindsAtTheTarget)
{
    namespace fs = std::filesystem;
    std::string other = "/dev/shm/wyx-XXXXXX";
    const CTempDir dir;
    // mkdtemp replaces the six X in place, so from here on the string holds the path of a folder
    // that really exists.
    if (!fs::is_directory("/dev/shm") || !mkdtemp(other.data()))
        GTEST_SKIP() << "no second file system to move to";
    // Serves only as a guard: the pointer refers to the local string and its deleter removes the
    // folder, not the string. It is set up before the second skip, so returning there also leaves
    // nothing behind.
    const std::unique_ptr<std::string, void (*)(std::string *)> removed(&other, [](std::string *path)
                                                                        { fs::remove_all(*path); });
    // A rename works only within one file system. If both folders were on the same one, the test
    // would pass without trying the copy and removal that a move needs otherwise.
    if (KVPLATFORM::getFileStatus(other)->Identity.Device == KVPLATFORM::getFileStatus(dir.path())->Identity.Device)
        GTEST_SKIP() << "/dev/shm is on the file system of the temporary folder";

    const std::string file = other + "/file";
    const std::string folder = other + "/folder";
    std::ofstream(file) << "moved";
    fs::create_directory(folder);
    const std::string kept = dir.write("kept", "precious");
    fs::create_directory_symlink(dir.makeDir("real"), dir / "link");

    // The target exists in both refused moves, once as a file and once as a link to a folder.
    // Neither may be removed to make room, and the source must stay where it was.
    EXPECT_FALSE(CFile::moveFile(kept, folder));
    EXPECT_FALSE(CFile::moveFile(dir / "link", file));
    EXPECT_EQ(dir.readText("kept"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_regular_file(file) && fs::is_directory(folder));

    EXPECT_TRUE(CFile::moveFile(dir / "real/file", file));
    EXPECT_EQ(dir.readText("real/file"), "moved");
    // A move that copies has to remove its source, but only once the copy is complete.
    EXPECT_FALSE(fs::exists(file));
}

TEST(FileHelpers, DatesOutsideTheirRangeAreHeldAtItsEdges)
{
    const CTempDir dir;
    const std::string file = dir.write("dated", "1");
    const struct
    {
        // The seconds are what is set on the file. The 32-bit date clamps them to 0 and
        // 4,294,967,295, so -315,619,200 reads as 0 and 4,323,283,200 as the maximum. The signed
        // 64-bit nanoseconds still hold both; only the last case, about 1.04e19, exceeds their
        // limit of about 9.22e18.
        std::int64_t Seconds;
        uint32 Date;
        std::int64_t Nanoseconds;
    } cases[] = {
        {-315'619'200, 0, -315'619'200'000'000'000},                             // 1960
        {4'323'283'200, 0xFFFF'FFFF, 4'323'283'200'000'000'000},                 // 2107
        {10'413'792'000, 0xFFFF'FFFF, std::numeric_limits<std::int64_t>::max()}, // 2300
    };
    for (const auto &[seconds, date, nanoseconds] : cases)
    {
        ASSERT_TRUE(KVPLATFORM::setModificationTime(file, seconds)) << seconds;
        EXPECT_EQ(CFile::getFileModificationDate(file), date) << seconds;
        EXPECT_EQ(KVPLATFORM::getFileStatus(file)->ModificationTime, nanoseconds) << seconds;
    }
}

TEST(FileHelpers, AWatchedFileCallsBackOncePerChange)
{
    // Static, so that the callback can count without capturing anything.
    static int calls = 0;
    const CTempDir dir;
    const std::string path = dir.write("watched", "x");
    CFile::addFileChangeCallback(path, [](const std::string &) { ++calls; });
    ASSERT_TRUE(CFile::setFileModificationDate(path, 1000));
    // The first check sees the new date and calls back; the second finds nothing new, so the count
    // stays at 1.
    CFile::checkFileChanges(-1);
    CFile::checkFileChanges(-1);
    CFile::removeFileChangeCallback(path);
    EXPECT_EQ(calls, 1);

    // A watcher that stops watching when it is called leaves the others of the file, and those after it, their call.
    static std::string twice;
    static std::vector<std::string> called;
    twice = dir.write("twice", "x");
    const std::string after = dir.write("after", "x");
    // The callback removes a watcher while the watchers are being gone through. The check must not
    // continue from a removed entry, nor skip second or the watcher of the next file.
    CFile::addFileChangeCallback(twice, [](const std::string &)
                                 { called.push_back("first"), CFile::removeFileChangeCallback(twice); });
    CFile::addFileChangeCallback(twice, [](const std::string &) { called.push_back("second"); });
    CFile::addFileChangeCallback(after, [](const std::string &) { called.push_back("after"); });
    ASSERT_TRUE(CFile::setFileModificationDate(twice, 1000) && CFile::setFileModificationDate(after, 1000));
    CFile::checkFileChanges(-1);
    CFile::checkFileChanges(-1);
    CFile::removeFileChangeCallback(twice);
    CFile::removeFileChangeCallback(after);
    EXPECT_THAT(called, ElementsAre("first", "second", "after"));
}

TEST(DirectoryListing, IsSortedFilteredAndEndsInALoopOfLinks)
{
    const CTempDir dir;
    // The listing is asked for a relative path, so the results begin with a/ wherever the
    // temporary folder lies.
    const CWorkingDir inside(dir.path());
    for (const char *name : {"a/e/f.txt", "a/b.txt", "a/Z.txt", "a/c.log", "a/CVS/d.txt"})
        dir.write(name, "x");
    // The link is resolved from its own folder, a/e, so it leads back to a. Following it without a
    // limit would list a/e/up/e/up and so on.
    std::filesystem::create_directory_symlink("..", "a/e/up");

    std::vector<std::string> files;
    EXPECT_TRUE(CPath::getPathContent("a", true, false, true, files));
    // The log file and the CVS folder are filtered out. The order is by bytes, so Z.txt comes
    // before b.txt.
    EXPECT_THAT(files, ElementsAre("a/Z.txt", "a/b.txt", "a/e/f.txt"));
    files.clear();
    // The last argument turns the filter off, which brings back the CVS folder and the log file.
    // Folders are listed with a slash at their end.
    CPath::getPathContent("a", false, true, true, files, nullptr, true);
    EXPECT_THAT(files, ElementsAre("a/CVS/", "a/Z.txt", "a/b.txt", "a/c.log", "a/e/"));
    std::vector<std::string> directories;
    CPath::getPathContent("a", true, true, false, directories);
    // The link back to a is not reported as a folder of its own.
    EXPECT_THAT(directories, ElementsAre("a/e/"));
    EXPECT_FALSE(CPath::getPathContent("missing", true, true, true, files));
}
