/*
 * Loads the built warning_tally plugin as a shared library and checks the report that its
 * doAnalyse makes from log lines. The fixture opens the library for each test, looks up exports by
 * name and hands the lines over through analyse, which leaves the report in Result and the closing
 * text in Log. Some lines are written by hand and some by CLog, so the parser is also held to the
 * format the engine really writes.
 */
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/file_displayer.h"
#include "wyx/misc/log/log.h"
#include "wyx/platform/library.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace KVMISC;
using namespace KVTEST;
using testing::HasSubstr;

namespace
{

class WarningTally : public testing::Test
{
protected:
    ~WarningTally() override { KVPLATFORM::closeLibrary(_Plugin); }

    // The cast is unchecked: Function has to match the signature of the export, as a wrong one
    // still compiles.
    template <class Function>
    Function *exported(const char *name) const
    {
        return reinterpret_cast<Function *>(KVPLATFORM::findSymbol(_Plugin, name));
    }

    void analyse(const std::vector<std::string> &lines)
    {
        std::vector<const char *> pointers;
        for (const std::string &line : lines)
            pointers.push_back(line.c_str());
        using TAnalyse = bool(const std::vector<const char *> &, std::string &, std::string &);
        EXPECT_TRUE(exported<TAnalyse>("doAnalyse")(pointers, Result, Log));
    }

    // The starting texts show how doAnalyse treats its outputs: it appends to Result and replaces
    // Log.
    std::string Result = "kept|";
    std::string Log = "replaced";

private:
    KVPLATFORM::TLibraryHandle _Plugin = KVPLATFORM::openLibrary(buildDir() + "/lib/libwarning_tally_plugin.so");
};

} // namespace

TEST_F(WarningTally, SummarisesEachService)
{
    EXPECT_THAT(exported<std::string()>("getInfoString")(), testing::EndsWith("by number of occurences."));
    // The two warnings at a.cpp:10 are one site, shown with its first text, so svc has 1 distinct
    // and 2 total. The name bin/other-2 counts as other, and only the first " : " ends the
    // position, which leaves "late : very". The line without a text and the one of kind UKN are
    // not counted.
    analyse({"Log Starting [a b c d e f g h]", "d t WRN x svc a.cpp 10 : disk full", "d t WRN x svc a.cpp 10 : other",
             "d t INF x svc a.cpp 12 : ok", "d t WRN   1f bin/other-2 b.cpp 5 void f(int) : late : very",
             "d t WRN x svc short.cpp 1", "d t UKN x quiet c.cpp 1 : unlisted"});
    EXPECT_EQ(Result, "kept|svc: \t1 distinct WRN, 2 total WRN, 1 INF, 0 DBG, 0 STT, 0 AST, 0 ERR, 3 TOTAL\r\n"
                      "other: \t1 distinct WRN, 1 total WRN, 0 INF, 0 DBG, 0 STT, 0 AST, 0 ERR, 1 TOTAL\r\n"
                      "=> 2 distinct, 3 total WRN (1 pages)\r\n"
                      "svc      2 a.cpp:10 : disk full\r\n"
                      "other      1 b.cpp:5 : late : very\r\n");

    analyse({});
    EXPECT_EQ(Log, "Log report done.\nUse Right-Click > Select All then Copy (Ctrl+C) to copy the report from the top "
                   "window.\n \n=> 0 distinct, 0 total WRN (1 pages)\n");
}

TEST_F(WarningTally, CountsEverySiteOfAnEngineLog)
{
    const CTempDir dir;
    // Declared before warnings, so that it outlives the log that is given its address.
    CFileDisplayer file(dir / "run.log");
    CLog::setProcessName("baker");
    CLog warnings(TLogType::Warning);
    warnings.addDisplayer(&file);
    for (const int sites : {100, 1})
        for (int line = 100; line > 100 - sites; --line)
        {
            warnings.setPosition(line, "src/zone.cpp", "void CZone::bind(int, int)");
            warnings.displayLine("bad edge %d", line);
        }

    analyse(readLines(dir / "run.log"));
    EXPECT_THAT(Result, HasSubstr("=> 100 distinct, 101 total WRN (2 pages)\r\n"
                                  "baker      2 zone.cpp:100 : bad edge 100\r\n"
                                  "baker      1 zone.cpp:1 : bad edge 1\r\n"));
    // One line for the service, one for the totals and 100 for the sites.
    EXPECT_EQ(std::ranges::count(Result, '\n'), 102);
}

TEST_F(WarningTally, ReadsALogOfANewServiceOnEveryLineInAMoment)
{
    // Each line searched all the services before it, so that a log of 4 MB from another program took minutes.
    std::vector<std::string> lines;
    // The fifth word, where a log line has its service, is new on each line: target0, target1 and
    // so on.
    for (int line = 0; line < 100000; ++line)
        lines.push_back("Dec 30 12:00:01 make[2]: target" + std::to_string(line) + " is up to date.");
    analyse(lines);
    EXPECT_EQ(Result, "kept|=> 0 distinct, 0 total WRN (1 pages)\r\n");
}
