/*
 * Lists the textures linked to a driver, grouped by usage category and upload format, with the
 * memory they take. profileTextureUsage walks the links, counts a driver texture once however many
 * textures share it, and turns the groups into lines with running sums. The caller's vector is
 * replaced, and the grand total comes last.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint64 Kibibyte = 1024;
constexpr uint64 Mebibyte = Kibibyte * Kibibyte;

struct CEntry
{
    std::string Text;
    uint32 Memory;
};

/// The category's name and the upload format.
using TGroupKey = std::pair<std::string, uint32>;

std::string describeFormat(uint32 format)
{
    static constexpr std::array<const char *, ITexture::UploadFormatCount> Texts = {
        "Format: Auto",      "Format: RGBA8888", "Format: RGBA4444",       "Format: RGBA5551", "Format: RGB888",
        "Format: RGB565",    "Format: DXTC1",    "Format: DXTC1Alpha",     "Format: DXTC3",    "Format: DXTC5",
        "Format: Luminance", "Format: Alpha",    "Format: AlphaLuminance", "Format: DsDt"};
    // A format beyond the table is shown by its number, which avoids reading past the end.
    return format < Texts.size() ? Texts[format] : toString("Format??: %d", static_cast<sint32>(format));
}

TGroupKey getGroupKey(const ITexture &texture)
{
    const auto format = static_cast<uint32>(texture.getUploadFormat());
    kvassertAs(format < ITexture::UploadFormatCount, "infoKey.UpLoadFormat<ITexture::UploadFormatCount");
    return {texture.getUsageCategory() ? texture.getUsageCategory()->Name : "", format};
}

CEntry describeTexture(const ITexture &texture, uint32 memory)
{
    const std::string shareName = texture.supportSharing() ? toLower(texture.getShareName()) : "Not Shared";
    // The shown size is rounded down, but Memory keeps the bytes: two textures of 1536 bytes show
    // 1 Ko apiece and add up to 3 Ko in the total.
    return {formatText("Type: %15s. ShareName: %s. Size: %d Ko", texture.getClassName().c_str(), shareName.c_str(),
                       static_cast<int>(memory / Kibibyte)),
            memory};
}

/// The entries, with the sum so far after each mebibyte or more, and at the end.
void appendGroup(std::vector<std::string> &lines, const TGroupKey &key, std::vector<CEntry> entries)
{
    // Class names are padded on the left to 15 characters, so shorter ones sort first. Share names
    // decide between textures of the same class.
    std::ranges::stable_sort(entries, {}, &CEntry::Text);
    lines.push_back(formatText("**** %s. %s ****", key.first.c_str(), describeFormat(key.second).c_str()));

    uint64 sum = 0;
    uint64 reported = 0;
    for (const CEntry &entry : entries)
    {
        lines.push_back(entry.Text);
        sum += entry.Memory;
        // Entries of 700, 700 and 100 Ko give a line of 1.4 Mo after the second and one of 1.5 Mo
        // at the end. The sum runs on and doesn't restart after a line.
        if (sum - reported >= Mebibyte || (&entry == &entries.back() && sum != reported))
        {
            lines.push_back(toString("---- %.1f Mo", static_cast<double>(sum) / Mebibyte));
            reported = sum;
        }
    }
}

} // namespace

void IDriver::profileTextureUsage(std::vector<std::string> &result) const
{
    std::set<const ITextureDrvInfos *> seen;
    std::map<TGroupKey, std::vector<CEntry>> groups;
    uint64 total = 0;
    for (const CTextureDrvLink *link : _TexDrvShares)
    {
        kvassertAs(link->DrvTexture, "gltext && text");
        // A shared driver texture is therefore filed under the texture whose link comes first in
        // the list.
        if (!link->DrvTexture || !seen.insert(link->DrvTexture).second)
            continue;
        const uint32 memory = link->DrvTexture->getMemoryUsage();
        groups[getGroupKey(*link->getTexture())].push_back(describeTexture(*link->getTexture(), memory));
        total += memory;
    }

    result.clear();
    // The map orders the groups by category name, then by format number.
    for (auto &[key, entries] : groups)
        appendGroup(result, key, std::move(entries));
    result.emplace_back("**** Total ****");
    result.push_back(toString("Total: %d Ko", static_cast<int>(total / Kibibyte)));
}

} // namespace KV3D
