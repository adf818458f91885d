/*
 * Turns packed rectangles into the text of a coordinate file, with a name and four numbers to a
 * line. listCoordinates keeps the order of the pictures it is given. updateCoordinates walks an
 * existing file instead and looks up each stored name regardless of case, so the old file sets the
 * order and a picture it does not name gets no line. Both expect the rectangles to be filled in
 * already, which packAtlas does.
 */
#include "coordinates.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <array>
#include <cstdio>
#include <map>
#include <string_view>

using namespace KVMISC;

namespace
{

using TLine = std::array<char, 256>;

std::string formatLine(const std::string &name, const CUVRect &rect)
{
    return formatText("%s %.12f %.12f %.12f %.12f\n", name.c_str(), rect.Left, rect.Top, rect.Right, rect.Bottom);
}

/// The four numbers are the last four words, so that the name of a picture with blanks in it reads as it was written.
bool parseNameWithBlanks(std::string_view line, std::string &name, CUVRect &rect)
{
    constexpr std::string_view blanks = " \t";
    size_t numbersStart = line.size();
    // Steps back over one word per turn. In "my wall.tga 0 0 0.5 0.5" it ends at the first 0,
    // which leaves "my wall.tga" as the name. The test for 0 keeps numbersStart - 1 from wrapping
    // when a line has too few words.
    for (int word = 0; word < 4; ++word)
    {
        const size_t wordEnd =
            numbersStart == 0 ? std::string_view::npos : line.find_last_not_of(blanks, numbersStart - 1);
        if (wordEnd == std::string_view::npos)
            return false;
        const size_t blank = line.find_last_of(blanks, wordEnd);
        numbersStart = blank == std::string_view::npos ? 0 : blank + 1;
    }
    const size_t nameStart = line.find_first_not_of(blanks);
    const size_t nameEnd = numbersStart == 0 ? std::string_view::npos : line.find_last_not_of(blanks, numbersStart - 1);
    if (nameEnd == std::string_view::npos)
        return false;

    const std::string numbers(line.substr(numbersStart));
    // Catches text stuck to the last number: "0.5x" makes sscanf count five items instead of four,
    // and the line is refused.
    char end = 0;
    if (std::sscanf(numbers.c_str(), "%f %f %f %f %c", &rect.Left, &rect.Top, &rect.Right, &rect.Bottom, &end) != 4)
        return false;
    name = line.substr(nameStart, nameEnd + 1 - nameStart);
    return true;
}

// The second attempt takes the first word as the name and the numbers right after it, so "a.tga 0
// 0 1 1 extra" still parses. It sets all four sides again, since the first attempt may have
// changed some.
bool parseLine(const TLine &line, std::string &name, CUVRect &rect)
{
    if (parseNameWithBlanks(line.data(), name, rect))
        return true;
    TLine storedName{};
    if (std::sscanf(line.data(), "%255s %f %f %f %f", storedName.data(), &rect.Left, &rect.Top, &rect.Right,
                    &rect.Bottom) != 5)
        return false;
    name = storedName.data();
    return true;
}

std::string updateLine(const TLine &line, const std::map<std::string, CUVRect> &rects)
{
    std::string storedName;
    CUVRect old;
    if (!parseLine(line, storedName, old))
    {
        kvwarning("Can't parse %s", line.data());
        return {};
    }

    const std::string name = toLower(storedName);
    const auto found = rects.find(name);
    // For a picture that is gone, sides 0.25 and 0.75 become 0 and 0.5.
    return formatLine(name,
                      found != rects.end() ? found->second : CUVRect{0, 0, old.Right - old.Left, old.Bottom - old.Top});
}

} // namespace

std::string listCoordinates(std::span<const CAtlasPicture> pictures)
{
    std::string text;
    for (const CAtlasPicture &picture : pictures)
        text += formatLine(picture.Name, picture.Rect);
    return text;
}

std::optional<std::string> updateCoordinates(const std::string &existingName, std::span<const CAtlasPicture> pictures)
{
    const std::string path = CPath::lookup(existingName, false);
    CIFile existing;
    if (path.empty() || !existing.open(path))
        return std::nullopt;

    std::map<std::string, CUVRect> rects;
    // The first of several names that differ only in case wins; after packAtlas that is the one
    // with the largest area.
    for (const CAtlasPicture &picture : pictures)
        rects.try_emplace(toLower(picture.Name), picture.Rect);

    std::string text;
    TLine line{};
    while (!existing.isAtEnd())
    {
        existing.readLine(line.data(), line.size());
        text += updateLine(line, rects);
    }
    return text;
}
