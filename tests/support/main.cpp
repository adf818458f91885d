#include "support/expected_assertion.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);

    // Logs and settings land in a scratch folder, never in the user's own. Listing the tests writes its own files.
    const KVTEST::CTempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    const KVTEST::CWorkingDir workingDir(home.path());

    KVTEST::watchEngineAssertions();
    return RUN_ALL_TESTS();
}
