#include "messages.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"

void outputMessage(const std::string &text)
{
    // The log cuts long pieces, and holds a line back until it ends.
    constexpr size_t pieceLength = 200;
    const std::string line = text.ends_with('\n') ? text : text + '\n';
    for (size_t start = 0; start < line.size(); start += pieceLength)
        KVMISC::InfoLog->displayRaw("%s", line.substr(start, pieceLength).c_str());
}
