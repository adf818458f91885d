// The files that name_harvester scans for the names of the files that they need: the words of a text, or the
// length-prefixed strings of anything else.
#include "misc/name_harvester/name_scanner.h"
#include "input.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVTOOLS::CNameScanner scanner;
    scanner.Extensions = {".tga", ".dds", ".shape", ".ps"};
    KVFUZZ::refusing([&] { scanner.findNames(std::string_view(reinterpret_cast<const char *>(data), size)); });
    return 0;
}
