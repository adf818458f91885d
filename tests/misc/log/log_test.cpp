/*
 * Checks how a CLog assembles, cuts, filters and delivers lines, how a log site is named, and what
 * the console, file and memory displayers make of them. Most log tests attach a CRecorder, which
 * keeps what it is handed, and compare its lists with the expected lines. The displayer tests
 * mostly call `output` directly and read back the captured console, the files in a temporary
 * folder or the memory listing. Displayers are attached by pointer, so one on a test's stack has
 * to be removed from a global log before it goes.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/file_displayer.h"
#include "wyx/misc/log/mem_displayer.h"
#include "wyx/misc/log/std_displayer.h"
#include "wyx/misc/runtime/exception.h"

#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace KVMISC;
using namespace KVTEST;
using namespace testing;

namespace
{

struct CRecorder : IDisplayer
{
    void doDisplay(const CDisplayInfo &info, const char *message) override
    {
        Infos.push_back(info);
        Lines.emplace_back(message);
        // A null function name is stored as an empty string.
        Functions.emplace_back(info.FunctionName ? info.FunctionName : "");
        // Runs after the line is stored, so a line is on record even when this hook throws or
        // removes a displayer.
        Afterwards();
    }

    std::vector<CDisplayInfo> Infos;
    std::vector<std::string> Lines;
    std::vector<std::string> Functions;
    // Does nothing by default, because calling an empty std::function would throw.
    std::function<void()> Afterwards = [] {};
};

class Log : public Test
{
protected:
    Log() { Warnings.addDisplayer(&Recorder); }

    // Declared before the log that points to it, so it is destroyed after that log.
    CRecorder Recorder;
    CLog Warnings{TLogType::Warning};
};

// The limit of 255 counts the newline, which leaves 254 characters of text. A length of 254 just
// fits, 255 loses one character and 3000 loses 2746, so the three lines come out the same.
TEST_F(Log, CutsLinesAt255CharactersNewlineIncluded)
{
    for (const size_t length : {254, 255, 3000})
        Warnings.displayLine("%s", std::string(length, 'x').c_str());
    EXPECT_THAT(Recorder.Lines, AllOf(SizeIs(3), Each(std::string(254, 'x') + '\n')));
}

TEST_F(Log, PieceWhoseNewlineIsCutAwayStillEndsItsLine)
{
    const std::string longLine = std::string(300, 'x') + '\n';
    Warnings.displayRaw("%s", longLine.c_str());
    Warnings.display("%s", (std::string(2100, 'y') + '\n').c_str());
    // Has no newline, so it stays pending and adds no third line.
    Warnings.displayRaw("%s", std::string(300, 'z').c_str());
    EXPECT_THAT(Recorder.Lines, ElementsAre(std::string(254, 'x') + '\n', std::string(254, 'y') + '\n'));
}

// "a", "b" and "c" wait until the newline of `displayLine` completes them, and the line keeps
// position 7 although 8 was set in between. That position is then used up, so the next line
// reports -1. "d\ne" is delivered at once and undivided, as it contains a newline, and "raw" does
// not get joined to its "e".
TEST_F(Log, JoinsPiecesUnderTheHeaderOfTheFirst)
{
    Warnings.setPosition(7, "first.cpp", "f");
    Warnings.display("a");
    Warnings.setPosition(8, "second.cpp", "g");
    Warnings.displayRaw("b");
    Warnings.displayLine("c");
    Warnings.display("d\ne");
    Warnings.displayRawLine("raw");

    ASSERT_THAT(Recorder.Lines, ElementsAre("abc\n", "d\ne", "raw\n"));
    EXPECT_EQ(Recorder.Infos[0].SourceLine, 7);
    EXPECT_EQ(Recorder.Infos[1].SourceLine, -1);
    EXPECT_EQ(Recorder.Infos[1].LogType, TLogType::Warning);
    EXPECT_EQ(Recorder.Infos[2].LogType, TLogType::None);
}

// "path two" fails the positive filter, which is case-sensitive, and "PATH noise" fails the
// negative one. Once "PATH" is removed no positive filter is left, so "three" passes without a
// match. The capture gets the four filtered lines and the unfiltered one, five in total.
TEST_F(Log, FiltersSpareTheDisplayersThatBypassThem)
{
    const CLogCapture everything(Warnings);
    Warnings.addPositiveFilter("PATH");
    Warnings.addNegativeFilter("noise");
    for (const char *line : {"PATH one", "path two", "PATH noise"})
        Warnings.displayLine("%s", line);
    Warnings.displayRawUnfiltered("noise");
    Warnings.removeFilter("PATH");
    Warnings.displayLine("three");

    EXPECT_THAT(Recorder.Lines, ElementsAre("PATH one\n", "noise", "three\n"));
    EXPECT_THAT(everything.lines(), SizeIs(5));
}

// The log has a filtered list and one that bypasses the filters. The second plain add is refused
// with a message, while the add with `true` goes into the other list, so a line arrives twice.
// Removing by name clears both lists.
TEST_F(Log, KeepsADisplayerOnceInEachList)
{
    const CLogCapture engine;
    Recorder.Name = "recorder";
    Warnings.addDisplayer(&Recorder);
    Warnings.addDisplayer(&Recorder, true);
    Warnings.displayLine("twice");
    EXPECT_THAT(Recorder.Lines, SizeIs(2));
    EXPECT_THAT(engine.lines(), ElementsAre("LOG: Couldn't add the displayer, it was already added"));

    EXPECT_EQ(Warnings.getDisplayer("recorder"), &Recorder);
    Warnings.removeDisplayer("recorder");
    EXPECT_TRUE(Warnings.noDisplayer());
}

TEST(LogDisplayers, ThatOneRemovesDuringALineNoLongerReceiveIt)
{
    // The one removed may already have been freed by the one that removed it.
    for (const bool bypassFilter : {false, true})
    {
        CLog log(TLogType::Warning);
        CRecorder remover;
        CRecorder removed;
        log.addDisplayer(&remover, bypassFilter);
        log.addDisplayer(&removed, bypassFilter);
        remover.Afterwards = [&] { log.removeDisplayer(&removed); };
        log.displayLine("one");
        log.displayRawUnfiltered("two");
        EXPECT_THAT(remover.Lines, ElementsAre("one\n", "two")) << bypassFilter;
        EXPECT_THAT(removed.Lines, IsEmpty()) << bypassFilter;
    }
}

// An Exception from a displayer is swallowed by the log, while a foreign one reaches the caller.
TEST_F(Log, StaysUsableAfterADisplayerThrows)
{
    Recorder.Afterwards = [] { throw Exception(); };
    EXPECT_NO_THROW(Warnings.displayLine("one"));
    Recorder.Afterwards = [] { throw std::runtime_error("foreign"); };
    EXPECT_THROW(Warnings.displayLine("two"), std::runtime_error);
    Recorder.Afterwards = [] {};
    // Logs from another thread, because a lock left held by the throwing call could go unnoticed
    // on the thread that owns it.
    std::thread([&] { Warnings.displayLine("three"); }).join();
    EXPECT_THAT(Recorder.Lines, ElementsAre("one\n", "two\n", "three\n"));
}

TEST_F(Log, EightThreadsDeliverEveryLineWholeAndOnce)
{
    constexpr int LinesEach = 100;
    const auto logLines = [&](int first)
    {
        for (int number = first; number < first + LinesEach; number += 2)
        {
            Warnings.setPosition(number, "a.cpp", "f");
            Warnings.display("line ");
            Warnings.setPosition(0, "b.cpp", "g");
            Warnings.displayLine("%d", number);
            Warnings.setPosition(number + 1, "a.cpp", "f");
            Warnings.displayLine("line %d", number + 1);
        }
    };
    {
        // The jthreads join at the end of this block, so the recorder is read only after the last
        // line is in.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 8; ++thread)
            threads.emplace_back(logLines, thread * LinesEach);
    }

    std::vector<int> arrivals(8 * LinesEach);
    for (size_t index = 0; index < Recorder.Lines.size(); ++index)
    {
        const int number = Recorder.Infos[index].SourceLine;
        ASSERT_EQ(Recorder.Lines[index], "line " + std::to_string(number) + "\n");
        ++arrivals.at(number);
    }
    EXPECT_THAT(arrivals, Each(1));
}

} // namespace

namespace SITES
{
template <class T>
struct CBox
{
    // The template return type with its comma and the function pointer parameter both have to be
    // stripped to leave "SITES::CBox<int>::fill".
    std::pair<int, const T *> fill(void (*)(int)) const { return kvinfo("member"), std::pair<int, const T *>(); }
    void operator()() { kvinfo("call"); }
    void operator<(int) { kvinfo("less"); }
    void nest()
    {
        // Logged from a lambda, yet expected under the name of the enclosing `nest`.
        [] { kvinfo("lambda"); }();
    }
};

/// The compilers write a character argument as a literal, which may be a separator or a bracket.
template <char Separator, int Count>
struct CSplitter
{
    void split() { kvinfo("split"); }
};
} // namespace SITES

namespace
{

TEST(LogSite, IsNamedByItsQualifiedFunction)
{
    CRecorder recorder;
    InfoLog->addDisplayer(&recorder);
    SITES::CBox<int> box;
    box.fill(nullptr);
    box();
    box < 0;
    box.nest();
    SITES::CSplitter<';', 2>().split();
    SITES::CSplitter<'<', 2>().split();
    SITES::CSplitter<'\'', 2>().split();
    // InfoLog outlives this test, so it must not keep a pointer to the local recorder.
    InfoLog->removeDisplayer(&recorder);

    // The instance, whichever compiler wrote the signature.
    EXPECT_THAT(recorder.Functions,
                ElementsAre("SITES::CBox<int>::fill", "SITES::CBox<int>::operator()", "SITES::CBox<int>::operator<",
                            "SITES::CBox<int>::nest", "SITES::CSplitter<';', 2>::split",
                            "SITES::CSplitter<'<', 2>::split", "SITES::CSplitter<'\\'', 2>::split"));
}

const CDisplayInfo Sample{86400 * 400, TLogType::Warning, "p", 0x1a4, "src/misc/log", 139, "f", "extra\n"};
// Day 400 after 1 January 1970 is 5 February 1971 in UTC. Local time west of it still shows the
// 4th, so the pattern accepts both days and leaves hour and minute open.
const std::string DatePattern = "1971/02/0[45] [0-9]{2}:[0-9]{2}:00";

TEST(Displayers, EachHasItsOwnLayout)
{
    const CTempDir folder;
    CStdDisplayer console;
    CFileDisplayer file(folder / "a.log");
    CFileDisplayer rawFile(folder / "raw.log", false, "", true);
    CMemDisplayer memory;

    internal::CaptureStdout();
    for (IDisplayer *displayer : std::initializer_list<IDisplayer *>{&console, &file, &rawFile, &memory})
    {
        displayer->output(Sample, "text\n");
        // An empty info brings no header, so only the text itself is expected.
        displayer->output({}, "raw\n");
    }
    EXPECT_EQ(internal::GetCapturedStdout(), "WRN   1a4 log 139 f p : text\nextra\nraw\n");

    const std::string start = "\nLog Starting \\[[0-9/]{10} [0-9:]{8}\\]\n";
    std::string history;
    // The memory listing ends its lines with "\r\n" and leaves out the function name and the extra
    // text, unlike the console and the file.
    memory.write(history, true);
    EXPECT_THAT(folder.readText("a.log"),
                MatchesRegex(start + DatePattern + " WRN  1a4 p log 139 f : text\nextra\nraw\n"));
    EXPECT_THAT(folder.readText("raw.log"), MatchesRegex(start + "text\nextra\nraw\n"));
    EXPECT_THAT(history, MatchesRegex(start + DatePattern + " p WRN   1a4 log 139 : text\r\nraw\r\n"));

    EXPECT_STREQ(IDisplayer::getLogTypeName(TLogType{8}), "<NotDefined>");
    // The low 32 bits of 2^62 + 5 are 5, the number expected in the text.
    EXPECT_EQ(IDisplayer::formatDate((sint64{1} << 62) + 5), "bad date 5");
}

TEST(FileDisplayer, RotatesALargeFileBeforeIts23rdLine)
{
    const CTempDir folder;
    folder.write("log.log", std::string(5 * 1024 * 1024, 'x'));
    folder.write("log000.log", "taken");
    CFileDisplayer file(folder / "log.log");
    for (int line = 1; line <= 24; ++line)
        file.output({}, (std::to_string(line) + "\n").c_str());

    EXPECT_EQ(folder.readText("log.log"), "23\n24\n");
    EXPECT_EQ(folder.readText("log000.log"), "taken");
    EXPECT_TRUE(folder.readText("log001.log").ends_with("\n21\n22\n"));
}

// Numbers are tried upwards from 000; log002.log does not exist, so the search stops there and
// log003.log stays.
TEST(FileDisplayer, ErasesNumberedCopiesUpToTheFirstGap)
{
    const CTempDir folder;
    for (const char *name : {"log.log", "log000.log", "log001.log", "log003.log"})
        folder.write(name, "old");
    const CFileDisplayer file(folder / "log.log", true);
    EXPECT_THAT(folder.files(), ElementsAre("log.log", "log003.log"));
}

TEST(FileDisplayer, ReportsOnceThatItCannotOpen)
{
    CFileDisplayer file("missing/a.log");
    // The capture starts after the construction, so the message comes from the first `output`; the
    // second one fails silently.
    internal::CaptureStdout();
    file.output({}, "one\n");
    file.output({}, "two\n");
    EXPECT_EQ(internal::GetCapturedStdout(), "Can't open log file 'missing/a.log': No such file or directory\n");
}

// Of 60 lines the full displayer keeps 10 to 60, which is 51, and the light one 11 to 60, which is
// 50. The "%s" in each line must come out unchanged, which shows that stored text is not used as a
// format again.
TEST(MemDisplayer, Keeps51LinesAndTheLightOne50)
{
    CMemDisplayer full;
    CLightMemDisplayer light;
    for (int line = 1; line <= 60; ++line)
        for (CMemDisplayer *memory : std::initializer_list<CMemDisplayer *>{&full, &light})
            memory->output({}, (std::to_string(line) + "%s\n").c_str());

    CLog log;
    CLogCapture shown(log);
    full.write(&log);
    EXPECT_THAT(shown.text(), AllOf(StartsWith("10%s\n11"), EndsWith("60%s\n")));
    shown.clear();
    light.write(&log);
    EXPECT_THAT(shown.text(), StartsWith("11%s\n"));
}

TEST(MemDisplayer, FullListingHasWholeLinesAndTheCallStack)
{
    // With 301 characters this is longer than the 255 that one log line carries, so the listing
    // must not lose the rest on its way through the log.
    const std::string longLine = std::string(300, 'x') + '\n';
    CLightMemDisplayer memory;
    memory.output({}, longLine.c_str());

    CLog log;
    const CLogCapture shown(log);
    // Passing `false` asks for the full listing, which adds the call stack that the short one
    // lacks.
    memory.write(&log, false);
    EXPECT_THAT(shown.text(), HasSubstr(longLine));
    EXPECT_THAT(shown.text(), ContainsRegex("callstack -----\n-{78}\n   libwyx_misc!0x[0-9A-F]+ : "
                                            "KVMISC::CMemDisplayer::write.* \\+ [0-9]+ bytes\n"));
}

} // namespace
