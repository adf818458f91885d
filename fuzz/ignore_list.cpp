// asset_syncer's list of the files that the mirror leaves alone, one name a line, relative to the trees' roots.
#include "input.h"
#include "misc/asset_syncer/mirror_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::writeNamedInputFile(data, size, "ignore_list.txt");
    KVFUZZ::refusing(
        [&]
        {
            ASSET_SYNCER::CMirrorSettings settings;
            settings.IgnoreDirectory = KVFUZZ::inputFolder();
            settings.readIgnoreList();
            for (const char *name : {"a.txt", "maps/rock.dds", ""})
                settings.isIgnored(name);
        });
    return 0;
}
