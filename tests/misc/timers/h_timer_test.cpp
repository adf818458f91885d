/*
 * Runs a small, fixed pattern of nested timer scopes and compares the visit counts in each kind of
 * report with the counts that pattern must give. Scopes count only between startBench and
 * endBench, and the figures belong to CHTimer as a whole, so the tests choose between starting
 * afresh and adding to earlier figures. Reports go to a private log, and the fixture turns the
 * captured table back into short "label visits" strings. Times vary from run to run and are
 * therefore compared only with each other, except where a node is filled by hand.
 */
#include "support/log_capture.h"
#include "wyx/misc/command/command.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer_stats.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/misc/text/string_utils.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <thread>

using namespace KVMISC;
using KVTEST::CLogCapture;
using testing::ElementsAre;

namespace
{

constinit CHTimer Load("load");
constinit CHTimer Draw("draw");
constinit CHTimer Sort("sort");

/// Sorts once while loading and three times while drawing twice.
void work()
{
    const auto sort = [] { const CHTimerScope scope(Sort); };
    {
        const CHTimerScope scope(Load);
        sort();
    }
    // The two rounds sort once and twice, so drawing accounts for 1 + 2 = 3 of the four sorts.
    for (int numSorts : {1, 2})
    {
        const CHTimerScope scope(Draw);
        while (numSorts-- > 0)
            sort();
    }
}

void bench(bool reset = true)
{
    // With `reset` false the new figures are added to those of earlier benches.
    CHTimer::startBench(false, true, reset);
    work();
    CHTimer::endBench();
}

class HTimer : public testing::Test
{
protected:
    /// "label visits" for each row of figures displayed since the last call.
    std::vector<std::string> takeRows()
    {
        std::vector<std::string> rows;
        for (const std::string &line : Capture.lines())
        {
            std::vector<std::string> columns;
            // The prefix is cut off unchecked, and substr throws if a captured line is shorter
            // than it. Titles have too few columns and the heading has "visits" in the fourth, so
            // both are skipped. A row for sort with 4 in that column becomes "sort 4".
            splitString(line.substr(std::string_view("HTIMER: ").size()), "|", columns);
            if (columns.size() > 3 && trim(columns[3]) != "visits")
                rows.push_back(trim(columns[0]) + ' ' + trim(columns[3]));
        }
        // Without this the next call would return the same rows again.
        Capture.clear();
        return rows;
    }

    // Declared before the capture that is attached to it, and so destroyed after it.
    CLog Log;
    CLogCapture Capture{Log};
};

TEST_F(HTimer, CountsByPathAndByTimer)
{
    bench();
    CHTimer::displayByExecutionPath(Log, CHTimer::NoSort);
    EXPECT_THAT(takeRows(),
                ElementsAre("root 1", "root::draw 2", "root::draw::sort 3", "root::load 1", "root::load::sort 1"));

    // Labels are seven characters wide, with two dots for each level, and are cut or filled up
    // with dots. Sort at level two becomes "....sor", and its visits from both paths are merged: 3
    // + 1 = 4.
    CHTimer::displayHierarchical(Log, true, 7, 2);
    EXPECT_THAT(takeRows(), ElementsAre("root... 1", "..load. 1", "....sor 4", "..draw. 2"));

    // The second run doubles every count, for example sort from 4 to 8.
    bench(false);
    CHTimer::displayCumulated(Log, CHTimer::NumVisits);
    EXPECT_THAT(takeRows(), ElementsAre("sort 8", "draw 4", "root 2", "load 2"));

    // A depth of two shows root and its direct children, so sort is left out.
    CHTimer::displaySummary(Log, CHTimer::NumVisits, true, 6, 2, 2);
    EXPECT_THAT(takeRows(), ElementsAre("root.. 2", "..draw 4", "..load 2"));
}

TEST_F(HTimer, IgnoresOtherThreadsAndScopesThatCrossTheEndsOfABenchmark)
{
    CLogCapture warnings(*WarningLog);
    std::optional<CHTimerScope> crossing(std::in_place, Load);
    CHTimer::startBench();
    // The scope opened before the bench is closed inside it, and the new one is still open when
    // the bench ends. The first must not upset the count and the second must cause the warning.
    crossing.emplace(Draw);
    CHTimer::endBench();
    EXPECT_EQ(warnings.count("Stopping the bench inside a benched functions"), 1);

    CHTimer::startBench();
    {
        const CHTimerScope scope(Load);
        // Closes a scope of the previous bench in the middle of this one. The inner scope that
        // follows must still be filed under load, which shows that the current path did not move.
        crossing.reset();
        std::thread(work).join();
        const CHTimerScope inner(Sort);
    }
    CHTimer::endBench();
    CHTimer::displayByExecutionPath(Log, CHTimer::NoSort);
    EXPECT_THAT(takeRows(), ElementsAre("root 1", "root::load 1", "root::load::sort 1"));
}

TEST_F(HTimer, OneVisitIsItsOwnShortestLongestAndMeanVisit)
{
    CHTimer::startBench(false, true, true);
    {
        const CHTimerScope scope(Load);
        // Starting and joining a thread gives the visit a real duration, so the equal columns
        // below are unlikely to agree merely by being zero.
        std::thread([] {}).join();
    }
    CHTimer::endBench();
    CHTimer::displayCumulated(Log, CHTimer::NoSort);

    // After the label: total, without sons, visits, share, session maximum, minimum, maximum, mean.
    std::vector<std::string> load;
    for (const std::string &line : Capture.lines())
    {
        std::vector<std::string> columns;
        splitString(line, "|", columns);
        if (!columns.empty() && trim(columns[0]) == "HTIMER: load")
            load = columns;
    }
    ASSERT_GT(load.size(), 8u);
    EXPECT_EQ(trim(load[3]), "1");
    EXPECT_EQ(trim(load[7]), trim(load[6]));
    EXPECT_EQ(trim(load[8]), trim(load[6]));
}

TEST_F(HTimer, CommandTellsKeysFromDepths)
{
    bench();
    // The bench leaves four timers and five paths, and the nine rows without arguments match both
    // together. A negative number or an unknown word still gives the flat table, while a positive
    // number is a depth: 1 shows root, 2 adds load and draw.
    const struct
    {
        const char *Arguments;
        std::size_t NumRows;
        bool Flat;
    } cases[] = {{"", 9, true},   {" NumVisits", 4, true}, {" -6", 4, true},
                 {" x", 4, true}, {" 1", 1, false},        {" MeanTime 2", 3, false}};
    for (const auto &[arguments, numRows, flat] : cases)
    {
        ICommand::execute(std::string("displayMeasures") + arguments, Log, true);
        // Looked up before takeRows, which clears the capture.
        EXPECT_EQ(Capture.contains("Bench cumuled results"), flat) << arguments;
        EXPECT_EQ(takeRows().size(), numRows) << arguments;
    }
}

TEST_F(HTimer, ReportsAPathAsDeepAsTheStackCouldNeverHold)
{
    constexpr int Depth = 100000;
    CHTimer::startBench(false, true);
    {
        // Opened and closed in a loop, as deep as a recursion could not go.
        std::deque<CHTimerScope> scopes;
        for (int depth = 0; depth < Depth; ++depth)
            scopes.emplace_back(Sort);
        // Scopes must close in the reverse order of opening, and the destructor of a deque
        // promises no such order.
        while (!scopes.empty())
            scopes.pop_back();
    }
    CHTimer::endBench();

    // With no displayer attached, the reports walk the full depth but print nothing.
    CLog silent;
    CHTimer::displayCumulated(silent);
    CHTimer::displayHierarchicalByExecutionPathSorted(silent);
    CHTimer::displaySummary(Log, CHTimer::TotalTime, false, 6, 2, 3);
    EXPECT_THAT(takeRows(), ElementsAre("root.. 1", "..sort 1", "....so 1"));
    CHTimer::startBench();
    CHTimer::endBench();
}

TEST(HTimerAtExit, ShowsTheProgramsSectionsToAReportMadeAsItEnds)
{
    // A timer of its own, so that it is first entered after the report is registered and its handlers run after it.
    static constinit CHTimer Ending("ending");
    const auto benchThenExit = []
    {
        std::atexit(
            []
            {
                CLog log;
                const CLogCapture capture(log);
                CHTimer::displayCumulated(log, CHTimer::NoSort);
                // The death test matches its pattern against what the child process writes to
                // stderr.
                std::fprintf(stderr, "rows of ending: %d\n", capture.count("HTIMER: ending "));
            });
        CHTimer::startBench();
        {
            const CHTimerScope scope(Ending);
        }
        CHTimer::endBench();
        // An ordinary exit is needed, because it is what runs the registered handlers.
        std::exit(0);
    };
    EXPECT_EXIT(benchThenExit(), testing::ExitedWithCode(0), "rows of ending: 1");
}

TEST(TimeStats, SumsNodesIntoARow)
{
    CPathNode measured;
    measured.TotalTime = 16;
    measured.LastSonsTotalTime = 4;
    measured.NumVisits = 2;
    measured.MinTime = 2;
    measured.MaxTime = 14;
    measured.SessionMax = 10;
    measured.Measures = {1, 7};
    const CPathNode neverVisited;
    const CPathNode *const nodes[] = {&neverVisited, &measured};

    CHTimer::CTimeStats stats;
    stats.fill(nodes, 0.5);
    // Each time is multiplied by 0.5: total 16 gives 8, less the sons' 4 gives 6, and these are 60
    // and 80 percent of 10. The mean is 8 / 2 visits = 4. The minimum is 1, so the node without
    // visits did not pull it down to zero.
    EXPECT_EQ(stats.rowText(true, 10, true), " |      8.000 |      6.000 |            2 |  60.0/ 80.0 |     5.000 |"
                                             "     1.000 |     7.000 |     4.000 | std deviation     2.449");
    EXPECT_EQ(stats.rowText(false, 10, false), " |      8.000 |      6.000 |            2 ");

    // A fill starts over from nothing. Zero visits must give a zero minimum and mean, with no
    // division by the visit count.
    stats.fill(neverVisited, 0.5);
    EXPECT_EQ(stats.MinTime, 0);
    EXPECT_EQ(stats.MeanTime, 0);
}

TEST(Time, FormatsDurations)
{
    // Units that are zero are left out, a year is 365 days and a month 30. The sign is dropped,
    // and the smallest value is the hard case since its magnitude, 2147483648, does not fit in a
    // sint32.
    const std::pair<sint32, const char *> cases[] = {
        {0, "0 seconds "},
        {90, "1 minutes 30 seconds "},
        {-3600, "1 hours "},
        {31536000 + 2592000, "1 years 1 months "},
        {std::numeric_limits<sint32>::min(), "68 years 1 months 5 days 3 hours 14 minutes 8 seconds "}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(CTime::formatDuration(seconds), text);
}

} // namespace
