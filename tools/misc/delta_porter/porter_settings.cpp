/*
 * Stores the porter's settings in one section of the platform's settings and works out how the
 * directories of two branches correspond. `extract` reduces a pair of directories to the
 * components that differ; `deriveTarget` swaps one such component for the other to find a
 * directory's counterpart. `load` fills a whole `CPorterSettings`, while the save methods write
 * back the directories and the tokens separately.
 */
#include "porter_settings.h"

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/sstring.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/settings.h"

#include <algorithm>

using namespace KVMISC;

namespace DELTA_PORTER
{

namespace
{

constexpr const char *Section = "Sorvin/delta_porter";

std::string read(const char *name, const char *fallback = "")
{
    return KVPLATFORM::readSetting(Section, name).value_or(fallback);
}

bool write(const char *name, const std::string &value)
{
    return KVPLATFORM::writeSetting(Section, name, value);
}

} // namespace

void CBranchTokens::extract(const std::string &source, const std::string &target)
{
    const size_t shorter = std::min(source.size(), target.size());
    size_t suffix =
        std::mismatch(source.rbegin(), source.rend(), target.rbegin(), target.rend()).first - source.rbegin();
    if (suffix == shorter)
    {
        *this = {source, target};
        return;
    }
    // "/home/u/main/code" and "/home/u/branch/code" share the last 5 characters and the first 8,
    // which leaves "main" and "branch".
    size_t prefix = std::ranges::mismatch(source, target).in1 - source.begin();
    if (prefix == shorter)
        return;

    // The common ends may overlap, and may stop in the middle of a name.
    prefix = std::min(prefix, shorter - suffix);
    while (prefix > 0 && source[prefix - 1] != '/')
        --prefix;
    while (suffix > 0 && source[source.size() - suffix] != '/')
        --suffix;
    // Without the cap on `prefix` this length could wrap below zero: "/a/x/c" and "/a/x/x/c" share
    // 4 characters at the end and 5 at the start, out of only 6. Capped to 2 and moved back to the
    // slash, `prefix` is 1, and the tokens are "a" and "a/x".
    First = source.substr(prefix, source.size() - suffix - prefix);
    Second = target.substr(prefix, target.size() - suffix - prefix);
}

void CBranchTokens::deriveTarget(const std::string &source, std::string &target) const
{
    if (!areSet())
        return;
    const std::string first = '/' + First + '/';
    const std::string second = '/' + Second + '/';
    // The first token wins when `source` holds both; when it holds neither, `target` stays as it
    // was.
    if (source.find(first) != std::string::npos)
        target = CSString(source).replace(first.c_str(), second.c_str());
    else if (source.find(second) != std::string::npos)
        target = CSString(source).replace(second.c_str(), first.c_str());
}

CPorterSettings CPorterSettings::load()
{
    CPorterSettings settings{
        read("SourceDir"), read("TargetDir"), {read("Token1"), read("Token2")}, read("PatchExeDir")};
    if (const std::string level = read("CvsDiffDirLevel", "0"); !fromString(level, settings.CvsDiffDirLevel))
        throw Exception("The setting CvsDiffDirLevel is not a number: \"" + level + '"');
    return settings;
}

bool CPorterSettings::saveDirectories() const
{
    // A failure to write the source leaves the stored target untouched.
    return write("SourceDir", SourceDir) && write("TargetDir", TargetDir);
}

bool CPorterSettings::saveTokens() const
{
    return write("Token1", Tokens.First) && write("Token2", Tokens.Second);
}

} // namespace DELTA_PORTER
