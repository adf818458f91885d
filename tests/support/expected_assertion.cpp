/*
 * Turns failed engine assertions into test failures unless an expectation takes them. A GoogleTest
 * listener renews the logs ahead of each suite and test and hangs two displayers on them: a memory
 * history, printed when the test fails, and a watcher on the assertion log. The watcher searches a
 * shared list of live expectations, which enter it when constructed and leave it when destroyed.
 */
#include "support/expected_assertion.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/mem_displayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace KVTEST
{

using namespace KVMISC;

namespace
{

// Guards the list below and the _Count of the objects in it.
std::mutex ExpectationsMutex;
// Pointers that own nothing, in order of construction. An object's address must stay the same
// while it is listed.
std::vector<CExpectedAssertion *> Expectations;

} // namespace

CAssertionSites::CAssertionSites()
{
    AssertLog->addDisplayer(this, true);
}

CAssertionSites::~CAssertionSites()
{
    AssertLog->removeDisplayer(this);
}

void CAssertionSites::doDisplay(const CDisplayInfo &info, const char *)
{
    Functions.emplace_back(info.FunctionName);
    Files.emplace_back(info.SourceFile);
}

/// Hands each failed assertion to the latest expectation that takes it.
class CAssertionWatcher : public IDisplayer
{
    void doDisplay(const CDisplayInfo &info, const char *message) override
    {
        // An assertion's explanation follows it as a raw line.
        if (info.LogType == TLogType::Assert && !isExpected(message))
            ADD_FAILURE_AT(info.SourceFile, info.SourceLine) << "Engine assertion failed: " << message;
    }

    static bool isExpected(std::string_view message)
    {
        const std::lock_guard lock(ExpectationsMutex);
        // Goes from the newest to the oldest and stops at the first match. When two nested
        // expectations fit one message, only the inner one is counted, and the outer one still has
        // to meet an assertion of its own.
        for (auto expectation = Expectations.rbegin(); expectation != Expectations.rend(); ++expectation)
            if (message.find((*expectation)->_Text) != std::string_view::npos)
            {
                ++(*expectation)->_Count;
                return true;
            }
        return false;
    }
};

namespace
{

/// Keeps the engine's logs off the console, and shows their last lines when a test fails.
class CEngineListener : public testing::EmptyTestEventListener
{
public:
    ~CEngineListener() override { detach(); }

private:
    // Comes before the suite's own set-up, so assertions that fail there are watched too.
    void OnTestSuiteStart(const testing::TestSuite &) override { attach(); }
    void OnTestStart(const testing::TestInfo &) override { attach(); }

    void OnTestEnd(const testing::TestInfo &test) override
    {
        std::string history;
        if (test.result()->Failed())
            _History->write(history, false);
        if (!history.empty())
            std::printf("The engine's last lines:\n%s", history.c_str());
    }

    /// Done for each test, since the one before may have replaced the logs.
    void attach()
    {
        // Has to come before emplace, which destroys the old history while the logs may still
        // point at it.
        detach();
        _History.emplace();
        setupDebugLogs(nullptr, false);
        for (const CLogAccessor &log : {DebugLog, InfoLog, WarningLog, ErrorLog, AssertLog})
        {
            log->removeDisplayer("DEFAULT_SD");
            log->addDisplayer(&*_History, true);
        }
        AssertLog->addDisplayer(&_Watcher, true);
    }

    // Does nothing until attach has filled _History, so it may run ahead of the first attach, and
    // it passes over a log that is not there.
    void detach()
    {
        for (const CLogAccessor &log : {DebugLog, InfoLog, WarningLog, ErrorLog, AssertLog})
            if (_History && log.get())
            {
                log->removeDisplayer(&*_History);
                log->removeDisplayer(&_Watcher);
            }
    }

    CAssertionWatcher _Watcher;
    std::optional<CLightMemDisplayer> _History;
};

} // namespace

CExpectedAssertion::CExpectedAssertion(std::string text) : _Text(std::move(text))
{
    const std::lock_guard lock(ExpectationsMutex);
    Expectations.push_back(this);
}

CExpectedAssertion::~CExpectedAssertion()
{
    const std::lock_guard lock(ExpectationsMutex);
    // Leaving the list under the lock means that no other thread can still find this object and
    // raise its count once it is gone.
    std::erase(Expectations, this);
    if (_Count == 0)
        ADD_FAILURE() << "The expected engine assertion did not fail: '" << _Text << "'";
}

int CExpectedAssertion::count() const
{
    const std::lock_guard lock(ExpectationsMutex);
    return _Count;
}

void watchEngineAssertions()
{
    setupDebugLogs(nullptr, false);
    // GoogleTest takes ownership of the listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new CEngineListener);
}

} // namespace KVTEST
