/*
 * Opens a packed file member, choosing the XML pack registry for a location that contains "@@" and
 * the big file registry otherwise.
 */
#include "wyx/misc/file/member_file.h"

#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/xml_pack.h"

namespace KVMISC
{

std::optional<CMemberFile> CMemberFile::open(const std::string &location)
{
    if (location.find("@@") != std::string::npos)
        return CXMLPack::getInstance().getFile(location);
    return CBigFile::getInstance().getFile(location);
}

} // namespace KVMISC
