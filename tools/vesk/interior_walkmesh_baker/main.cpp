/*
 * Runs the interior bake from the command line: it reads the configuration, creates the retriever
 * of each interior, joins them in the global one and logs the time and the translations. The
 * arguments are not used.
 */
#include "vesk/interior_walkmesh_baker/baking.h"
#include "wyx/misc/config/config_errors.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/runtime/time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace KVMISC;
using namespace KVVESK;

namespace
{

/// In a form that can be pasted into source text.
void reportTranslations(const std::vector<CInterior> &interiors)
{
    for (size_t i = 0; i < interiors.size(); ++i)
    {
        const CVector &offset = interiors[i].Translation;
        kvinfo("CVector\ttranslation_%d = CVector(%.1ff, %.1ff, %.1ff);", int(i), offset.x, offset.y, offset.z);
    }
}

int run(const std::vector<std::string> &)
{
    ErrorLog->removeDisplayer("DEFAULT_MBD");

    CIndoorConfig config;
    // Only configuration errors are handled here, before any baking has started; other exceptions
    // pass on to the caller.
    try
    {
        config = readIndoorConfig();
    }
    catch (const EConfigFile &exception)
    {
        std::printf("Problem in config file : %s\n", exception.what());
        return EXIT_FAILURE;
    }

    const sint64 start = CTime::getLocalTime();
    std::vector<CInterior> interiors = createRetriever(config);
    makeGlobalRetriever(config, interiors);
    kvinfo("%.3f seconds work", getSecondsSince(start));

    reportTranslations(interiors);
    // A failed interior shows in the exit code alone: the global step and the report have run by
    // then.
    return std::ranges::any_of(interiors, &CInterior::Failed) ? EXIT_FAILURE : EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
