// Log files ("log.log"), line by line as a log-analysis host hands them to warning_tally_plugin, and the report of
// their warnings written.
#include "input.h"

#include <string>
#include <vector>

// What the plug-in exports to its host.
extern "C" bool doAnalyse(const std::vector<const char *> &lines, std::string &result, std::string &log);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> texts(1);
    for (size_t index = 0; index < size; ++index)
    {
        if (data[index] == '\n')
            texts.emplace_back();
        else if (data[index] != 0)
            texts.back() += char(data[index]);
    }
    std::vector<const char *> lines;
    for (const std::string &text : texts)
        lines.push_back(text.c_str());
    std::string result;
    std::string log;
    KVFUZZ::refusing([&] { doAnalyse(lines, result, log); });
    return 0;
}
