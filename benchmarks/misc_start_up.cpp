/*
 * Times a program with an empty body, taking the best of 50 runs and throwing if one of them
 * fails.
 */
#include "support/goal.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <stdexcept>

using namespace KVTEST;

WYX_GOAL(StartUp)
{
    const CTempDir folder;
    const auto startAndEnd = [&]
    {
        if (const CRunResult result = runTool("empty_program", {}, folder.path()); result.Status != 0)
            throw std::runtime_error(result.Output);
    };
    reportAtMost("start and end of a program that links the foundation, ms", 1000 * bestSeconds(startAndEnd, 50), 10);
}
