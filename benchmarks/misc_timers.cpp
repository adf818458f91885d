#include "support/goal.h"

#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/h_timer.h"

#include <deque>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

constinit CHTimer Nested("nested");

/// Times a section nested `depth` times in itself, and gives the time for one path of the report by execution path.
double pathReportSeconds(int depth)
{
    CHTimer::startBench(false, true);
    {
        std::deque<CHTimerScope> scopes;
        for (int level = 0; level < depth; ++level)
            scopes.emplace_back(Nested);
        while (!scopes.empty())
            scopes.pop_back();
    }
    CHTimer::endBench();

    CLog log;
    return bestSeconds([&] { CHTimer::displayByExecutionPath(log, CHTimer::NoSort); }) / depth;
}

} // namespace

WYX_GOAL(TimerPathReport)
{
    const double few = pathReportSeconds(1000);
    reportAtMost("cost of a path of a report 8,000 sections deep, against 1,000", pathReportSeconds(8000) / few, 2);
}
