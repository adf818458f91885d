/*
 * Runs command lines through ICommand and compares what reaches a log with the expected answers.
 * Commands, variables and handlers enter a process-wide registry when constructed and leave it
 * when destroyed, so a local object that looks unused is what makes its name known for the length
 * of a test. The fixture's run executes one line and returns the captured text. Settings changed
 * through the registry outlive a test, so the tests put them back. The last test calls the shell
 * directly and watches the signal handling around it.
 */
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "wyx/misc/command/command_registry.h"
#include "wyx/misc/command/variable.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/instance_counter.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/platform/process.h"

#include <gmock/gmock.h>

#include <csignal>
#include <thread>

using namespace KVMISC;
using namespace KVTEST;
using namespace testing;

namespace
{

using TLines = std::vector<std::string>;

KV_COMMAND(test, say, "repeat words", "<word>...\nsecond line")
{
    std::string words;
    // The brackets make word boundaries visible in the answer: a word with a space inside gives [a
    // b], two words give [a][b].
    for (const std::string &word : args)
        words += '[' + word + ']';
    // The comparison is made on the bracketed text, so it matches only when throw is the sole
    // word. The percent sign in the message shows that it's printed as text and not used as a
    // format.
    if (words == "[throw]")
        throw Exception("100%s");
    log.displayLine("%s", words == "[raw]" ? rawText.c_str() : words.c_str());
    return true;
}

/// A command that lives as long as its scope, as a plug-in's do.
struct CScopedCommand final : ICommand
{
    using ICommand::ICommand;
    bool execute(const std::string &, const TLines &, CLog &, bool, bool) override { return true; }
};

class CDoor : public ICommandsHandler
{
public:
    // The call stands in the constructor's body, where _Name is set and virtual calls already
    // reach this class's overrides.
    explicit CDoor(std::string name) : _Name(std::move(name)) { registerCommandsHandler(); }

    const std::string &getCommandsHandlerClassName() const override
    {
        // Static because a reference is returned, which must stay valid after the call.
        static const std::string className = "Door";
        return className;
    }

    std::string getCommandsHandlerName() const override { return _Name; }
    void fillCommandsTable(TCommandsInfo &commands) const override { commands["open"] = {"open it", "<key>"}; }

    bool execute(const std::string &, const std::string &command, const TLines &, CLog &log, bool, bool) override
    {
        log.displayLine("%s does %s", _Name.c_str(), command.c_str());
        return true;
    }

private:
    std::string _Name;
};

class Commands : public Test
{
protected:
    /// The answer, without the line that announces the command.
    TLines run(const std::string &line, bool succeeds = true)
    {
        Answer.clear();
        EXPECT_EQ(ICommand::execute(line, Log), succeeds) << line;
        const TLines lines = Answer.lines();
        // A line is announced once, however many commands it holds. The at() throws on an empty
        // answer, so the iterator arithmetic below has a first line to skip.
        EXPECT_EQ(lines.at(0), "Executing command : '" + line + "'");
        return {lines.begin() + 1, lines.end()};
    }

    void expectAnswers(const std::vector<std::pair<std::string, TLines>> &cases, bool succeed = true)
    {
        for (const auto &[line, answer] : cases)
            EXPECT_EQ(run(line, succeed), answer) << line;
    }

    // Must be declared before Answer, which is built from it and, being destroyed first, never
    // outlives it.
    CLog Log;
    CLogCapture Answer{Log};
};

TEST_F(Commands, LinesAreSplitIntoCommandsAndWords)
{
    // A quote inside a word is an ordinary character, while one at its start groups text up to the
    // closing quote. The word ends there even without a space, so the last case gives [a; "b] and
    // [c], and the empty quotes after them add no word.
    expectAnswers({{" \t;; ", {}},
                   {"say raw; say raw ", {"say raw", " say raw "}},
                   {R"(say x\;y a"b \n\\)", {"[x;y][a\"b][\n\\]"}},
                   {"say x;say y", {"[x]", "[y]"}},
                   {R"(say "a; \"b"c "")", {"[a; \"b][c]"}}});

    // With parsing off, quotes, semicolons and backslashes are plain characters and only the
    // spaces split the line.
    ICommand::enableArgumentParsing("say", false);
    EXPECT_THAT(run(R"(say "a b"; \t)"), ElementsAre(R"(["a][b";][\t])"));
    // The setting belongs to the command, which the other tests share.
    ICommand::enableArgumentParsing("say", true);
}

TEST_F(Commands, FailuresAreExplained)
{
    const CDoor door("front");
    const std::string notFound = "Command 'nope' not found, try 'help'";
    // An escape or quote error stops the whole line before anything runs, so the first case gives
    // no [a]. An unknown command doesn't stop the line: after nope the plain command still runs,
    // but the object command front.open does not.
    expectAnswers({{R"(say a; say \t)", {"Unknown escape code '\\t'"}},
                   {R"(say "\;")", {"Unknown escape code '\\;'"}},
                   {R"(say "a)", {"Missing end quote character \""}},
                   {R"(say "a\)", {"Missing character after the backslash \\ character"}},
                   {"nope; say a; front.open", {notFound, "[a]"}},
                   {"front.open; nope", {"front does open", notFound}},
                   {"back.open", {"Command 'back.open' : can't found object named 'back'"}},
                   {"help a b", {"Bad command usage, try 'help help'"}},
                   {"system \"exit 0\" more", {"Bad command usage, try 'help system'"}},
                   {"say throw", {"Command 'say throw' thrown an exception :", "100%s"}}},
                  false);

    Answer.clear();
    // The last argument silences everything, even the line that announces the command; only the
    // result tells of the failure.
    EXPECT_FALSE(ICommand::execute("nope; back.open; help a b", Log, true));
    EXPECT_THAT(Answer.lines(), IsEmpty());
}

TEST_F(Commands, SecondOwnerOfANameIsSkipped)
{
    const CDoor door("front");
    {
        // Declared first so that it's still in force when the two duplicates are destroyed. They
        // are gone before the line after this block runs, which therefore also shows that their
        // leaving didn't take the first owners out.
        const CExpectedAssertion expected("STOP");
        const test_sayClass secondSay;
        const CDoor secondDoor("front");
    }
    EXPECT_THAT(run("say a; front.open"), ElementsAre("[a]", "front does open"));
}

TEST_F(Commands, AHandlerClassStaysWhileOneOfItsObjectsLives)
{
    const auto known = [] { return CCommandRegistry::getInstance().getHandlerClasses().contains("Door"); };
    {
        const CDoor front("front");
        {
            const CDoor back("back");
        }
        EXPECT_TRUE(known());
        EXPECT_THAT(run("help Door.open"), ElementsAre("Door::open", "usage: <instanceName>.open <key> : open it"));
    }
    EXPECT_FALSE(known());
}

TEST(CommandNames, AVariableIsNamedWithACapitalAndACommandWithAnythingElse)
{
    // The characters @ and [ stand directly before A and after Z in ASCII, so they test both ends
    // of the range of capitals.
    for (const std::string name : {"say", "_x", "@", "["})
        EXPECT_TRUE(ICommand::isCommand(name)) << name;
    for (const std::string name : {"", "A", "Zoom"})
        EXPECT_FALSE(ICommand::isCommand(name)) << name;
}

TEST_F(Commands, CommandsThatGoAreForgottenAndLeaveTheOthers)
{
    {
        const CScopedCommand first("test", "first", "", "");
        const CScopedCommand second("test", "second", "", "");
        EXPECT_TRUE(ICommand::exists("first") && ICommand::exists("second"));
    }
    EXPECT_FALSE(ICommand::exists("first"));
    EXPECT_FALSE(ICommand::exists("second"));
    EXPECT_THAT(run("say a"), ElementsAre("[a]"));
}

TEST_F(Commands, CompletionGoesAsFarAsTheCandidatesAgree)
{
    const CDoor first("frontLeft");
    const CDoor second("frontRight");
    // Case is ignored and only the last word is completed. A single match gets a space after a
    // command or a dot after an object. With several matches the line grows to their common start,
    // fr to front; when nothing can be added, as for front, the candidates are listed too.
    const std::pair<std::string, std::string> cases[] = {
        {"SA", "say "},       {"frontl", "frontLeft."}, {"x frontLeft.o", "x frontLeft.open "},
        {"a.b zz", "a.b zz"}, {"fr", "front"},          {"front", "front"}};
    // Taken by value because expand rewrites the line in place.
    for (auto [line, completed] : cases)
    {
        ICommand::expand(line, Log);
        EXPECT_EQ(line, completed);
    }
    EXPECT_THAT(Answer.lines(),
                ElementsAre("No matching command", "(Matching command not unique)", "(Matching command not unique)",
                            "Matching commands:\n frontLeft frontRight"));
}

TEST_F(Commands, ListIsACountThenNamesAndKinds)
{
    const CVariable<bool> first("test", "A", "", false);
    CMemStream stream;
    ICommand::serialCommands(stream);

    // The count comes from the registry, since it depends on what else is registered. Only the
    // start of the stream is compared, which requires A to be the first name in the list.
    const Bytes start = CBytes().u32(CCommandRegistry::getInstance().getCommands().size()).str("A").u32(2);
    EXPECT_EQ(Bytes(stream.buffer(), stream.buffer() + start.size()), start);
}

TEST_F(Commands, HelpKnowsEachKindOfTopic)
{
    const CDoor door("front");
    const std::string open = "  open           : open it";
    // The category test lists say alone, so variables that other tests put into that category must
    // be gone by now. For a wildcard the three headings appear even when nothing matches below
    // them.
    expectAnswers(
        {{"help",
          {"Help commands:", "- help all", "- help test", "- help wyx", "- help <wildcard>", "- help <command name>"}},
         {"help test", {"Displaying commands and variables from category: test", " 0 say            : repeat words"}},
         {"help say", {"repeat words", "usage: say <word>...", "second line"}},
         {"help open", {"open it", "usage: open <key>"}},
         {"help Door",
          {"Door            :", open, " Here is a list of the 1 named instance of this class", "  front          "}},
         {"help Door.open", {"Door::open", "usage: <instanceName>.open <key> : open it"}},
         {"help front", {open}},
         {"help front.open", {"front.open", "usage: front.open <key> : open it"}},
         {"help front.x", {"'front.x' is not a command, category or wildcard. Type 'help' for more information"}},
         {"help op?n*",
          {"Displaying commands, variables and objects matching wildcard: 'op?n*'",
           " Global commands and variables :", " Named objects instances : <name> : <className>",
           " Class commands :", "  Door::open           : open it"}}});
}

TEST_F(Commands, HelpListsEachOfTheFoundationsOnce)
{
    TLines names;
    splitString("help displayMeasures displayInstanceCounter resetInstanceCounterDelta displayMemlog resetFilters "
                "iFileAccessLogStart iFileAccessLogStop iFileAccessLogClear iFileAccessLogDisplay verboseAllTraffic "
                "btohr hrtob stohr sleep system launchProgram killProgram assert stop abort divbyzero writeaccess "
                "readaccess DisableKVDebug StdDisplayerColor AvailableHDSpace AvailablePhysicalMemory "
                "TotalPhysicalMemory ProcessUsedMemory OS",
                " ", names);
    for (const std::string action : {"addPositiveFilter", "addNegativeFilter", "removeFilter", "displayFilter"})
        for (const char *log : {"Debug", "Info", "Warning"})
            names.push_back(action + log);

    const TLines listing = run("help all");
    // The spaces and colon after the name keep a longer name that starts the same from matching,
    // and Times(1) also rejects a name listed twice.
    for (const std::string &name : names)
        EXPECT_THAT(listing, Contains(ContainsRegex("^ ?[0-9]+ " + name + " *: ")).Times(1));
}

TEST_F(Commands, VariablesShowSetAndRemember)
{
    static int changes;
    changes = 0;
    uint32 size = 7;
    const CVariablePtr<uint32> pointer("test", "Size", "", &size);
    const CVariable<bool> flag("test", "Flag", "", true, 0, false, [](IVariable &) { ++changes; });
    const CVariable<sint32> level("test", "Level", "", 9, 2);

    // Reading stops at the first character that isn't part of the number, so 12x gives 12, and -5
    // becomes 0 in an unsigned variable. The word max only shows the maximum: stat still reports 0
    // afterwards.
    expectAnswers({{"Size; Size 12x; Size -5", {"Variable Size = 7", "Variable Size = 12", "Variable Size = 0"}},
                   {"Flag yes; Flag false; Flag max", {"Variable Flag = 1", "Variable Flag = 0", "Variable Flag = 1"}},
                   {"Flag stat", {"Flag=0 Min=0 Max=1"}}});
    // The two settings, yes and false, each call back, although yes left the flag as it was.
    EXPECT_EQ(changes, 2);
    // Min and Max cover the variable's whole life, the Recent values only the last two: the
    // initial 9 remains as Max but has dropped out of 2,4, whose mean is 3.
    EXPECT_EQ(run("Level 2; Level 4; Level stat").back(),
              "Level=4 Min=2 RecentMin=2 Max=9 RecentMax=4 RecentMean=3 RecentValues=2,4");

    const CVariable<bool> lately("test", "Lately", "", true, 3);
    EXPECT_EQ(run("Lately 0; Lately 0; Lately stat").back(),
              "Lately=0 Min=0 RecentMin=0 Max=1 RecentMax=1 RecentMean=0 RecentValues=1,0,0");
}

TEST_F(Commands, AChangeCallbackMayRemoveItsVariable)
{
    static CVariable<bool> *doomed;
    // The callback deletes the variable while it's being set, so the command may not touch it
    // afterwards, not even to show its value. That is why Doomed 0 gives no answer line and the
    // second command finds no such name. The pointer is static so that the lambda can reach it
    // without a capture.
    doomed = new CVariable<bool>("test", "Doomed", "", true, 0, false,
                                 [](IVariable &) { delete std::exchange(doomed, nullptr); });
    EXPECT_THAT(run("Doomed 0; Doomed", false), ElementsAre("Command 'Doomed' not found, try 'help'"));
    EXPECT_EQ(doomed, nullptr);
}

TEST_F(Commands, TheMeanOfWideNumbersStaysWithinTheirRange)
{
    constexpr uint64 most = std::numeric_limits<uint64>::max();
    constexpr sint64 highest = std::numeric_limits<sint64>::max();
    constexpr sint64 lowest = std::numeric_limits<sint64>::min();
    const CVariable<uint64> unsignedCount("test", "UnsignedCount", "", most, 3);
    const CVariable<sint64> signedCount("test", "SignedCount", "", highest, 3);
    // A plain sum would overflow in each case. The mean of the largest value and the one below it
    // lies half a unit below the largest and is shown rounded down. Three times the lowest value
    // fills the window of 3 and pushes the initial highest out.
    expectAnswers(
        {{"UnsignedCount " + std::to_string(most - 1) + "; UnsignedCount mean",
          {"Variable UnsignedCount = " + std::to_string(most - 1),
           "Variable UnsignedCount = " + std::to_string(most - 1)}},
         {"SignedCount mean", {"Variable SignedCount = " + std::to_string(highest)}},
         {"SignedCount " + std::to_string(lowest) + "; SignedCount " + std::to_string(lowest) + "; SignedCount " +
              std::to_string(lowest) + "; SignedCount mean",
          {"Variable SignedCount = " + std::to_string(lowest), "Variable SignedCount = " + std::to_string(lowest),
           "Variable SignedCount = " + std::to_string(lowest), "Variable SignedCount = " + std::to_string(lowest)}}});

    constexpr double largest = std::numeric_limits<double>::max();
    CVariable<double> real("test", "Real", "", largest, 2);
    // The window now holds the largest double twice, whose plain sum would be infinite.
    real.set(largest);
    EXPECT_THAT(real.statText(), HasSubstr(" RecentMean=" + KVMISC::toString(largest) + " RecentValues="));
    real.set(-largest);
    real.set(-largest);
    EXPECT_THAT(real.statText(), HasSubstr(" RecentMean=" + KVMISC::toString(-largest) + " RecentValues="));
}

TEST_F(Commands, ARealVariableShowsWhatSetsItBackAsItWas)
{
    CVariable<double> wide("test", "Wide", "", 0);
    float target = 0;
    CVariablePtr<float> narrow("test", "Narrow", "", &target);
    // Six decimals are used when they read back as the same value, as for 2.5. Otherwise more
    // digits or an exponent appear: 1e-7 would be 0.000000 with six decimals. A float needs fewer
    // digits than a double, hence the two texts.
    const struct
    {
        double Value;
        const char *WideText;
        const char *NarrowText;
    } cases[] = {{1e-7, "1e-07", "1e-07"},
                 {0.1234567891234, "0.1234567891234", "0.12345679"},
                 {1e30, "1e30", "1e30"},
                 {-0.0, "-0.000000", "-0.000000"},
                 {2.5, "2.500000", "2.500000"}};
    for (const auto &[value, wideText, narrowText] : cases)
    {
        wide.set(value);
        target = static_cast<float>(value);
        EXPECT_EQ(wide.toString(), wideText);
        EXPECT_EQ(narrow.toString(), narrowText);
        // Another value in between, so that a text that failed to be read couldn't pass by leaving
        // the old one.
        wide.set(7);
        target = 7;
        EXPECT_TRUE(wide.fromString(wideText) && narrow.fromString(narrowText));
        // Negative zero compares equal to zero, so its sign is checked by the text alone.
        EXPECT_EQ(wide.get(), value);
        EXPECT_EQ(target, static_cast<float>(value));
    }
    wide.set(1e200);
    EXPECT_EQ(wide.toString(), "1e200");
    EXPECT_TRUE(wide.fromString("0.123457"));
    EXPECT_EQ(wide.get(), 0.123457);
}

TEST_F(Commands, DebugLinesCanBeSilencedFilteredAndRecalled)
{
    int evaluations = 0;
    run("DisableKVDebug 1");
    // While debug output is off the arguments must not even be evaluated, so the count stays 0.
    kvdebug("%d", ++evaluations);
    run("DisableKVDebug 0");
    EXPECT_EQ(evaluations, 0);

    for (const char *line : {"one", "two", "three"})
        kvdebug("%s", line);
    EXPECT_THAT(run("displayMemlog 2"), ElementsAre(EndsWith(" : two"), EndsWith(" : three")));

    // Clearing the debug filters leaves those of the info log, which the next line clears as well;
    // only the two headings remain.
    EXPECT_THAT(run("addPositiveFilterInfo a; addNegativeFilterInfo b; resetFilters debug; displayFilterInfo"),
                ElementsAre("Positive Filter(s):", "'a'", "Negative Filter(s):", "'b'"));
    EXPECT_THAT(run("resetFilters; displayFilterInfo"), SizeIs(2));
    run("displayFilterInfo x", false);
}

TEST_F(Commands, InstanceCountersAddUpByName)
{
    CInstanceCounterRecord first("CZone");
    CInstanceCounterRecord second("CZone");
    const CInstanceCounterRecord untouched("CPatch");
    first.Touched = second.Touched = true;
    first.InstanceCount = 5;
    // The reset remembers 5 as the total for CZone. With the second record's 2 the total becomes 7
    // and the delta 2; CPatch isn't listed because it was never touched.
    run("resetInstanceCounterDelta");
    second.InstanceCount = 2;

    EXPECT_THAT(run("displayInstanceCounter"),
                ElementsAre("Listing 1 Instance counters :",
                            "  Class 'CZone               ', \t         7 instances, \t         2 delta", ""));
    EXPECT_EQ(CInstanceCounterManager::getInstance().getInstanceDelta("CZone"), 2);
}

TEST_F(Commands, SystemCommandsReportWhatHappened)
{
    const CLogCapture warnings(*WarningLog);
    // These all count as successful commands, even when the program fails or can't be started;
    // only the text, or for ./missing the warning, tells of it. Error 2 is ENOENT.
    expectAnswers({{"hrtob 4GB", {"4GB -> 4294967296"}},
                   {"sleep -1", {"Sleeping during -1 seconds"}},
                   {"system \"exit 3\"", {"Executing 'exit 3'", "Execution of 'exit 3' failed with error code 3"}},
                   {"launchProgram true a",
                    {"Executing 'true' with argument 'a'", "End of Execution of 'true' with argument 'a'"}},
                   {"launchProgram ./missing a", {"Executing './missing' with argument 'a'"}}});
    EXPECT_THAT(warnings.lines(), ElementsAre(StartsWith("LAUNCH: Failed launched './missing' with arg 'a' err 2")));
}

TEST(ShellCommand, GivesTheStatusAndLeavesWhatTheCallerIgnoresIgnored)
{
    // As under system(): the command takes the interrupts as usual unless the caller ignored them itself (a program
    // started in the background), and the caller's own handling of them is back once the command has ended.
    const auto handling = [](int signal)
    {
        struct sigaction action = {};
        sigaction(signal, nullptr, &action);
        return action.sa_handler;
    };
    struct SCase
    {
        int Ignored;
        const char *Line;
        int Status;
    };
    // The shell sends the signal to itself. With default handling it dies before exit 0, and the
    // status is 128 plus the signal's number, 130 for SIGINT. An ignored signal stays ignored in
    // the child, which then reaches exit 0. With SIGCHLD ignored the system reaps children by
    // itself and the usual wait finds no status, yet 3 has to come back.
    for (const auto &[ignored, line, status] :
         {SCase{0, "kill -INT $$; exit 0", 128 + SIGINT}, SCase{SIGINT, "kill -INT $$; exit 0", 0},
          SCase{SIGQUIT, "kill -QUIT $$; exit 0", 0}, SCase{SIGCHLD, "exit 3", 3}, SCase{0, "", 0}})
    {
        struct sigaction before = {};
        if (ignored != 0)
        {
            sigaction(ignored, nullptr, &before);
            std::signal(ignored, SIG_IGN);
        }
        // Read after the signal is ignored, so that the comparison is with the handling the caller
        // had at the call.
        const auto interrupt = handling(SIGINT);
        const auto quit = handling(SIGQUIT);
        EXPECT_EQ(KVPLATFORM::runShellCommand(line), status) << line;
        EXPECT_EQ(handling(SIGINT), interrupt) << line;
        EXPECT_EQ(handling(SIGQUIT), quit) << line;
        if (ignored != 0)
            sigaction(ignored, &before, nullptr);
    }

    // Two commands at once: the interrupts are ignored until both have ended, then handled as before.
    const auto interrupt = handling(SIGINT);
    std::thread other([] { EXPECT_EQ(KVPLATFORM::runShellCommand("sleep 0.2; exit 4"), 4); });
    EXPECT_EQ(KVPLATFORM::runShellCommand("sleep 0.1; kill -INT $$"), 128 + SIGINT);
    // The other command runs longer, so the handling is back for certain only after the join.
    other.join();
    EXPECT_EQ(handling(SIGINT), interrupt);
}

} // namespace
