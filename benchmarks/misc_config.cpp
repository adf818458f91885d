/*
 * Loads two generated configuration files that differ tenfold in size and bounds the ratio of
 * their times.
 */
#include "support/goal.h"
#include "support/temp_dir.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/text/string_utils.h"

#include <string>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Half of the values are variables of their own, and half are appended to one list.
std::string configText(int valueCount)
{
    std::string text;
    // Index 3 gives "Value3 = 3;" and then "List += {Value3};", so each pass adds two values and
    // the list refers to a variable already defined.
    for (int index = 0; index < valueCount / 2; ++index)
        text += toString("Value%d = %d;\nList += {Value%d};\n", index, index, index);
    return text;
}

} // namespace

WYX_GOAL(ConfigParsingIsLinear)
{
    const CTempDir dir;
    const std::string smallPath = dir.write("small.cfg", configText(10000));
    const std::string largePath = dir.write("large.cfg", configText(100000));
    const std::vector<double> seconds =
        bestSecondsInTurns({[&] { CConfigFile().load(smallPath); }, [&] { CConfigFile().load(largePath); }}, 3);
    const double small = seconds[0];
    const double large = seconds[1];
    reportFigure("milliseconds to load 100,000 values", large * 1000);
    // Linear parsing gives a ratio near 10 and quadratic parsing one near 100, so 20 leaves room
    // for noise only.
    reportAtMost("time for 100,000 values over time for 10,000", large / small, 20);
}
