#include "look_up.h"

#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/text/ucstring.h"

#include <algorithm>

using namespace KVMISC;

namespace GLOSSARY_BROWSER
{

namespace
{

std::string toUtf8(const std::string &line, bool wordIsUtf8)
{
    const size_t latinLength = wordIsUtf8 ? line.find(": ") : line.size();
    return ucstring(line.substr(0, latinLength)).toUtf8() + line.substr(latinLength);
}

} // namespace

CLookUp lookUp(const CWordsDictionary &dictionary, const std::string &text, bool showOldStyle)
{
    std::vector<std::string> results;
    dictionary.search(dictionary.isUtf8() ? text : ucstring::makeFromUtf8(text).toString(), results);
    if (results.empty())
        return {{"<no result>"}, ""};

    CLookUp found;
    for (const std::string &line : results)
        if (showOldStyle || line.find("lvl") == std::string::npos)
            found.Lines.push_back(toUtf8(line, dictionary.isUtf8()));
    found.Status = formatText("%u results found for \"%s\".%s", static_cast<uint32>(results.size()), text.c_str(),
                              found.Lines.size() < results.size() ? " Results containing \"lvl\" not shown" : "");
    return found;
}

void sortLines(std::vector<std::string> &lines)
{
    const auto fold = [](char character) { return static_cast<uint8>(toAsciiLower(character)); };
    std::ranges::stable_sort(lines, [&](const std::string &left, const std::string &right)
                             { return std::ranges::lexicographical_compare(left, right, {}, fold, fold); });
}

} // namespace GLOSSARY_BROWSER
