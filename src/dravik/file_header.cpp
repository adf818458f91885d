/*
 * Reads and writes the header of a file: its version, its state, its comments and its log. Reading
 * refuses a malformed attribute but supplies a default for a missing one, and a missing text
 * becomes an empty one. Writing produces what reading accepts, so a header survives the round
 * trip.
 */
#include "wyx/dravik/file_header.h"

#include "report.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/classic_locale.h"
#include "wyx/platform/clock.h"
#include "wyx/platform/environment.h"

#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

using namespace KVMISC;

namespace KVDRAVIK
{
namespace
{

// Takes the first text node of the first child with this name. Without either, the result is
// empty.
std::string readChildText(xmlNodePtr root, const char *name)
{
    std::string text;
    if (xmlNodePtr child = CIXml::getFirstChildNode(root, name))
        if (xmlNodePtr textNode = CIXml::getFirstChildNodeByType(child, XML_TEXT_NODE))
            CIXml::getContentString(text, textNode);
    return text;
}

std::string describeNow()
{
    // Has to last until the text is formatted, so that the names of days and months do not depend
    // on the user's locale.
    const KVPLATFORM::CClassicLocaleScope english;
    const std::tm now = KVPLATFORM::toLocalTime(std::time(nullptr));
    char text[64];
    // The count that strftime returns becomes the length of the string, so no terminator is
    // searched for.
    return {text, std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &now)};
}

} // namespace

void CFileHeader::read(xmlNodePtr root)
{
    const CReporter report("CFileHeader", "read");

    // Read wider than they are kept, so that a number beyond 32 bits is refused rather than taken for another.
    const std::string version = findXmlAttribute(root, "Version").value_or("0.0");
    long long major = 0;
    long long minor = 0;
    const auto fits = [](long long number) { return number >= INT32_MIN && number <= INT32_MAX; };
    // Both numbers are required: "2.1" passes, while "2" yields only one and is refused.
    if (std::sscanf(version.c_str(), "%lld.%lld", &major, &minor) != 2 || !fits(major) || !fits(minor))
        report.fail("XML Syntax error in TYPE block line %d, the Version argument is invalid.", lineOf(root));
    VersionMajor = static_cast<sint32>(major);
    VersionMinor = static_cast<sint32>(minor);

    // A file that does not state that it was checked counts as modified.
    const std::string state = findXmlAttribute(root, "State").value_or("modified");
    if (state != "modified" && state != "checked")
        report.fail("XML Syntax error in TYPE block line %d, the State argument is invalid.", lineOf(root));
    State = state == "checked" ? Checked : Modified;

    Comments = readChildText(root, "COMMENTS");
    Log = readChildText(root, "LOG");
}

void CFileHeader::write(xmlNodePtr root) const
{
    setXmlAttribute(root, "Version", formatText("%d.%d", VersionMajor, VersionMinor));
    setXmlAttribute(root, "State", State == Checked ? "checked" : "modified");
    // An empty text gets no element, which read() turns back into an empty text.
    if (!Comments.empty())
        addXmlText(addXmlElement(root, "COMMENTS"), Comments);
    if (!Log.empty())
        addXmlText(addXmlElement(root, "LOG"), Log);
}

void CFileHeader::appendLog(const std::string &text)
{
    // The line break goes before an entry, not after it, so the log neither starts nor ends with
    // one.
    if (!Log.empty())
        Log += '\n';
    // The account is the process's, so any thread may edit, also one that the engine did not start.
    Log += describeNow() + " (" + KVPLATFORM::getUserName() + ") " + text;
}

} // namespace KVDRAVIK
