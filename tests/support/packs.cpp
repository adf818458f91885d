/*
 * Spells out three containers in memory: an archive whose table follows the data, an XML bundle
 * and a counted list of sheets.
 */
#include "support/packs.h"

namespace KVTEST
{

Bytes archiveOf(const TMembers &members)
{
    std::string data;
    CBytes table;
    for (const auto &[name, content] : members)
    {
        // Here data.size() is the member's offset, so it is taken before the content is added:
        // contents of 3 and 5 bytes get the offsets 0 and 3.
        table.u8(name.size()).text(name).u32(content.size(), data.size());
        data += content;
    }
    // The last number, the size of the data, is also the offset at which the member count starts.
    return CBytes().text(data).u32(members.size()).append(table).u32(data.size());
}

std::string bundleOf(const TMembers &members)
{
    std::string text = "<wyx:packed_xml>\n";
    for (const auto &[name, content] : members)
        text += "\t<wyx:xml_file name=\"" + name + "\">\n" + content + "\t</wyx:xml_file>\n";
    return text + "</wyx:packed_xml>\n";
}

Bytes sheetTableOf(const std::vector<std::pair<uint32, std::string>> &sheets)
{
    CBytes table;
    table.u32(sheets.size());
    for (const auto &[id, name] : sheets)
        table.u32(id).str(name);
    return table;
}

} // namespace KVTEST
