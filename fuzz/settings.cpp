// The user's settings store (wyx/settings under the user's configuration folder): read by the programs that keep their
// choices there, such as delta_porter, and rewritten whole by each change.
#include "wyx/platform/settings.h"
#include "input.h"
#include "misc/delta_porter/porter_settings.h"
#include "wyx/platform/environment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string home = KVFUZZ::inputFolder() + "config";
    std::filesystem::create_directories(home + "/wyx");
    KVPLATFORM::setEnvironmentVariable("XDG_CONFIG_HOME", home);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::writeNamedInputFile(data, size, "config/wyx/settings");
    KVFUZZ::refusing([] { DELTA_PORTER::CPorterSettings::load(); });

    // A change keeps the store readable, and what was written reads back as it was given.
    const std::string value = "a\tb\\t\r\nc\\";
    if (KVPLATFORM::writeSetting("Sorvin/delta_porter", "Token1", value) &&
        KVPLATFORM::readSetting("Sorvin/delta_porter", "Token1") != value)
    {
        std::fputs("A setting did not read back as it was written.\n", stderr);
        std::abort();
    }
    return 0;
}
