#include "support/goal.h"
#include "support/temp_dir.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/text/string_utils.h"

#include <string>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Half of the values are variables of their own, and half are appended to one list.
double secondsToLoad(int valueCount)
{
    std::string text;
    for (int index = 0; index < valueCount / 2; ++index)
        text += toString("Value%d = %d;\nList += {Value%d};\n", index, index, index);
    const CTempDir dir;
    const std::string path = dir.write("large.cfg", text);
    return bestSeconds([&] { CConfigFile().load(path); });
}

} // namespace

WYX_GOAL(ConfigParsingIsLinear)
{
    const double small = secondsToLoad(10000);
    const double large = secondsToLoad(100000);
    reportFigure("milliseconds to load 100,000 values", large * 1000);
    reportAtMost("time for 100,000 values over time for 10,000", large / small, 20);
}
