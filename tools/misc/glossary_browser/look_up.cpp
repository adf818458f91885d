#include "look_up.h"

#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/text/ucstring.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

using namespace KVMISC;

namespace GLOSSARY_BROWSER
{

namespace
{

std::string toUtf8(std::string line, bool wordIsUtf8)
{
    const size_t latinLength = wordIsUtf8 ? line.find(": ") : line.size();
    const std::string_view latin = std::string_view(line).substr(0, latinLength);
    // Latin-1 and UTF-8 write ASCII alike, and most sheets' lines are ASCII throughout.
    if (std::ranges::all_of(latin, [](char byte) { return static_cast<uint8>(byte) < 0x80; }))
        return line;
    return ucstring(std::string(latin)).toUtf8() + line.substr(latin.size());
}

} // namespace

CLookUp lookUp(const CWordsDictionary &dictionary, const std::string &text, bool showOldStyle)
{
    std::vector<std::string> results;
    dictionary.search(dictionary.isUtf8() ? text : ucstring::makeFromUtf8(text).toString(), results);
    if (results.empty())
        return {{"<no result>"}, ""};

    CLookUp found;
    for (std::string &line : results)
        if (showOldStyle || line.find("lvl") == std::string::npos)
            found.Lines.push_back(toUtf8(std::move(line), dictionary.isUtf8()));
    found.Status = formatText("%u results found for \"%s\".%s", static_cast<uint32>(results.size()), text.c_str(),
                              found.Lines.size() < results.size() ? " Results containing \"lvl\" not shown" : "");
    return found;
}

void sortLines(std::vector<std::string> &lines)
{
    // Each line is folded once, into one buffer, rather than at every comparison. A folded line compares as the
    // unsigned bytes it holds; lines that fold alike keep their order. The first bytes of each travel with it, most
    // significant first and zero past its end, so that most comparisons read neither buffer: a line that ends within
    // them is a prefix of the other where they are equal, and less where they differ.
    struct CFolded
    {
        std::array<uint64, 2> Head{};
        size_t Start;
        size_t Length;
        size_t Line;
    };
    std::vector<CFolded> keys;
    keys.reserve(lines.size());
    size_t length = 0;
    for (size_t line = 0; line < lines.size(); ++line)
    {
        keys.push_back({{}, length, lines[line].size(), line});
        length += lines[line].size();
    }
    std::string folds(length, '\0');
    for (CFolded &key : keys)
    {
        const std::string &line = lines[key.Line];
        std::ranges::transform(line, folds.begin() + static_cast<std::ptrdiff_t>(key.Start), toAsciiLower);
        for (size_t byte = 0; byte < sizeof(key.Head); ++byte)
        {
            const uint64 folded = byte < line.size() ? static_cast<uint8>(folds[key.Start + byte]) : 0;
            key.Head[byte / 8] = key.Head[byte / 8] << 8 | folded;
        }
    }
    const auto fold = [&folds](const CFolded &key) { return std::string_view(folds).substr(key.Start, key.Length); };
    std::ranges::sort(keys,
                      [&](const CFolded &left, const CFolded &right)
                      {
                          if (left.Head != right.Head)
                              return left.Head < right.Head;
                          const int order = fold(left).compare(fold(right));
                          return order != 0 ? order < 0 : left.Line < right.Line;
                      });

    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (const CFolded &key : keys)
        sorted.push_back(std::move(lines[key.Line]));
    lines = std::move(sorted);
}

} // namespace GLOSSARY_BROWSER
