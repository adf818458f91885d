#include "coordinates.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <array>
#include <cstdio>
#include <map>

using namespace KVMISC;

namespace
{

using TLine = std::array<char, 256>;

std::string formatLine(const std::string &name, const CUVRect &rect)
{
    return formatText("%s %.12f %.12f %.12f %.12f\n", name.c_str(), rect.Left, rect.Top, rect.Right, rect.Bottom);
}

std::string updateLine(const TLine &line, const std::map<std::string, CUVRect> &rects)
{
    TLine storedName{};
    CUVRect old;
    if (std::sscanf(line.data(), "%255s %f %f %f %f", storedName.data(), &old.Left, &old.Top, &old.Right,
                    &old.Bottom) != 5)
    {
        kvwarning("Can't parse %s", line.data());
        return {};
    }

    const std::string name = toLower(storedName.data());
    const auto found = rects.find(name);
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
