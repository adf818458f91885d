#include "wyx/misc/file/path.h"
#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/console.h"

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace KVMISC;

namespace
{

int showUsage()
{
    std::puts("Usage: record_id_lister path");
    std::puts("    display a raw list of file names sorted by name with their sheet_id associated");
    std::puts("    output in sheetid.txt");
    std::puts("Press any key");
    std::fflush(stdout);
    KVPLATFORM::waitForKey();
    return -1;
}

/// Leaves out, with a warning, the names that hold a line break: the listing gives a sheet a line, and would show
/// them as other sheets.
std::string listByName(bool &complete)
{
    std::vector<CSheetId> ids;
    CSheetId::buildIdVector(ids);
    std::vector<std::pair<std::string, uint32>> sheets;
    for (const CSheetId &id : ids)
        sheets.emplace_back(id.toString(), id.asInt());
    std::ranges::sort(sheets);

    std::string listing;
    complete = true;
    for (const auto &[name, id] : sheets)
    {
        if (holdsLineBreak(name))
        {
            kvwarning("Can't list %s: sheetid.txt holds one name a line", name.c_str());
            complete = false;
            continue;
        }
        listing += formatText("%s : %d\n", name.c_str(), static_cast<sint32>(id));
    }
    return listing;
}

int listSheets(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return showUsage();

    CPath::addSearchPath(arguments[0], false, true);
    // The engine would fall back on a table in the working directory, and list it for a folder mistyped or empty.
    if (CPath::lookup(CSheetId::TableFileName, false, false, false).empty())
    {
        kvwarning("No %s in '%s'", CSheetId::TableFileName, arguments[0].c_str());
        return 1;
    }
    CSheetId::init(false);
    // The engine has reported a table that does not open, but goes on with an empty one.
    if (!CIFile(CPath::lookup(CSheetId::TableFileName, false, false)).isOpen())
        return 1;

    bool complete = true;
    writeWholeFile("sheetid.txt", listByName(complete));
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, listSheets);
}
