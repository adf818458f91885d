// Sheet-identifier tables ("sheet_id.bin"): found through the search paths and listed, as record_id_lister does, and
// read to be extended, as record_id_assigner does.
#include "wyx/misc/file/sheet_id.h"
#include "input.h"
#include "misc/record_id_assigner/sheet_registry.h"
#include "wyx/misc/file/path.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The search paths list a folder's files when it is added, so the table must be there first.
    KVFUZZ::writeNamedInputFile(nullptr, 0, KVMISC::CSheetId::TableFileName);
    KVMISC::CPath::addSearchPath(KVFUZZ::inputFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = KVFUZZ::writeNamedInputFile(data, size, KVMISC::CSheetId::TableFileName);
    KVFUZZ::refusing(
        []
        {
            KVMISC::CSheetId::init(false);
            std::vector<KVMISC::CSheetId> sheets;
            KVMISC::CSheetId::buildIdVector(sheets);
            for (const KVMISC::CSheetId &sheet : sheets)
                KVMISC::CSheetId::typeFromFileExtension(sheet.toString());
        });
    KVFUZZ::refusing(
        [&]
        {
            KVTOOLS::CSheetRegistry registry({});
            registry.readFormId(path);
            registry.addId("fuzz.sheet");
        });
    // The table is the process's: each run ends without it.
    KVMISC::CSheetId::uninit();
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
