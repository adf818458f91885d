#pragma once

#include "wyx/misc/file/member_file.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

/// The process's reader of XML bundles. A member is named "bundle path@@member", both spelled exactly as the bundle
/// was added and as it names the member. The bundle's path ends at the first "@@" that follows the path of a bundle
/// added, so that its folders may hold "@@" too; a member whose name holds "@@" cannot be read.
///
/// A bundle is a text file: the opening tag; each member's lines between a line with its tag and name and a line with
/// its closing tag; the closing tag. Any number of threads may read members, once every `add` is done.
class CXMLPack
{
public:
    static constexpr std::string_view OpeningTag = "<wyx:packed_xml>";
    static constexpr std::string_view ClosingTag = "</wyx:packed_xml>";
    static constexpr std::string_view MemberOpeningTag = "<wyx:xml_file";
    static constexpr std::string_view MemberClosingTag = "</wyx:xml_file>";
    static constexpr std::string_view MemberSeparator = "@@";

    static CXMLPack &getInstance();
    static void releaseInstance();

    /// A damaged bundle gives a warning and false, and stays registered with the members before the damage.
    bool add(const std::string &bundlePath);
    /// Forgets every bundle, so that each can be added again, read anew.
    void removeAll() { _Bundles.clear(); }

    /// Opens the bundle anew for each call. Gives nothing when the member is unknown or the bundle does not open.
    std::optional<CMemberFile> getFile(const std::string &memberPath) const;

    /// Appends the names, sorted by bytes.
    void listMembers(const std::string &bundlePath, std::vector<std::string> &result) const;

    /// The path of the bundle that `memberPath` names; for a bundle not added, what stands before its first "@@".
    std::string getBundlePath(const std::string &memberPath) const;

private:
    class CScanner;

    struct CBundleMember
    {
        uint32 ContentOffset;
        uint32 ContentSize;
    };

    struct CBundleEntry
    {
        std::map<std::string, CBundleMember> Members;
    };

    struct CFoundPath
    {
        const std::string &BundlePath;
        const CBundleEntry &Bundle;
        std::string MemberName;
    };

    /// The bundle added whose path ends at one of the separators of `memberPath`, and what follows it.
    std::optional<CFoundPath> findAddedBundle(const std::string &memberPath) const;

    std::map<std::string, CBundleEntry> _Bundles;
};

} // namespace KVMISC
