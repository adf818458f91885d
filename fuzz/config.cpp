// Configuration files, with their expressions, lists and root files; displayed, and saved again, which must give a
// file that reads back as the same variables with the same values.
#include "input.h"
#include "wyx/misc/config/config_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using KVMISC::CConfigFile;

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "The saved configuration does not read back: %s\n", why.c_str());
    std::abort();
}

void checkReadsBack(const CConfigFile &saved, const std::string &path)
{
    CConfigFile again;
    try
    {
        again.load(path);
    }
    catch (const KVMISC::Exception &error)
    {
        fail(error.what());
    }
    for (uint32 position = 0; position < saved.getVarCount(); ++position)
    {
        const CConfigFile::CVar &variable = saved.getVarAt(position);
        // A root file's variables are not saved, and one without a type is not found.
        if (variable.FromRootFile || !saved.exists(variable.Name))
            continue;
        const CConfigFile::CVar *read = again.getVarPtr(variable.Name);
        if (!read || read->Type != variable.Type || read->size() != variable.size())
            fail("the variable " + variable.Name + " has changed");
        for (uint32 index = 0; index < variable.size(); ++index)
        {
            const auto position = static_cast<sint32>(index);
            // A real that is no number equals none, not even itself.
            const bool bothUndefined = variable.Type == CConfigFile::CVar::Real &&
                                       std::isnan(variable.asDouble(position)) && std::isnan(read->asDouble(position));
            const bool same = variable.Type == CConfigFile::CVar::Real
                                  ? variable.asDouble(position) == read->asDouble(position)
                                  : variable.asString(position) == read->asString(position);
            if (!same && !bothUndefined)
                fail("a value of the variable " + variable.Name + " has changed");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeInputFile(data, size, ".cfg");
    CConfigFile config;
    if (!KVFUZZ::refusing([&] { config.load(path); }))
        return 0;
    config.display();
    if (config.save())
        checkReadsBack(config, path);
    return 0;
}
