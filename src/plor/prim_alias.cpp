/*
 * Ties the alias of a primitive to the primitive file that contains it. Linking a branch asks the
 * file from the edit context for an alias through genAlias, and unlinking or destruction gives it
 * back through releaseAlias. While _Container is set, a new alias has to go through that file;
 * before that, a value that was read waits in _Alias and is passed to genAlias on linking.
 */
#include "wyx/plor/prim_alias.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/plor/prim_edit_context.h"
#include "wyx/plor/primitives.h"
#include "wyx/plor/xml_utils.h"

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

CPrimitives &requireFile(CPrimitives *file)
{
    if (!file)
        throw Exception("KVPLOR::CPrimAlias : the alias has no primitive file");
    return *file;
}

} // namespace

CPrimAlias &CPrimAlias::operator=(const CPrimAlias &other)
{
    // Alias and container are left as they are: the alias is registered with the file for this
    // object, not for the other one.
    IPrimitive::operator=(other);
    return *this;
}

CPrimAlias::~CPrimAlias()
{
    // The test spares a primitive that isn't linked the assertion in onBranchUnlink. The qualified
    // name calls this class's version without virtual dispatch.
    if (_Container)
        CPrimAlias::onBranchUnlink();
}

uint32 CPrimAlias::getFullAlias() const
{
    kvassertAs(_Container, "_Container != NULL");
    // An unlinked primitive has no full alias, because the file supplies the rest of it;
    // requireFile throws in that case.
    return requireFile(_Container).makeFullAlias(_Alias);
}

uint32 CPrimAlias::regenAlias()
{
    kvassert(_Container);
    return requireFile(_Container).genAlias(this, _Alias);
}

void CPrimAlias::onBranchLink()
{
    // Whoever links a branch has to set CurrentPrimitive to the file that receives it beforehand.
    CPrimitives *file = CPrimEditContext::getInstance().CurrentPrimitive;
    kvassertAs(file, "ctx.CurrentPrimitive");
    kvassertAs(!_Container || _Container == file, "_Container == NULL || _Container == ctx.CurrentPrimitive");
    requireFile(file).genAlias(this, _Alias);
}

void CPrimAlias::onBranchUnlink()
{
    kvassertAs(_Container, "_Container != NULL");
    if (_Container)
        _Container->releaseAlias(this, _Alias);
}

void CPrimAlias::preferAlias(uint32 alias)
{
    if (_Container)
        _Container->genAlias(this, alias);
    else
        _Alias = alias;
}

bool CPrimAlias::read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config)
{
    xmlNodePtr aliasElement = CIXml::getFirstChildNode(element, "ALIAS");
    if (!aliasElement)
    {
        kvwarning("CPrimAlias::read: Can't find xml element <ALIAS>");
        return false;
    }

    sint32 alias = 0;
    if (!ReadIntProperty("VALUE", alias, fileName, aliasElement))
    {
        kvwarning("CPrimAlias::read: Can't find xml property 'VALUE' in element <ALIAS>");
        return false;
    }
    preferAlias(uint32(alias));
    return IPrimitive::read(element, fileName, version, config);
}

void CPrimAlias::write(xmlNodePtr element, const std::string &fileName) const
{
    // Written as a signed number and cast back in read, which keeps all 32 bits: 0xFFFFFFFF is
    // stored as -1.
    WriteIntProperty("VALUE", sint32(_Alias), addXmlElement(element, "ALIAS"));
    IPrimitive::write(element, fileName);
}

void CPrimAlias::serial(IStream &stream)
{
    IPrimitive::serial(stream);
    // Reading can't fill _Alias directly, because a linked primitive has to get its alias from its
    // file. The alias follows the base data in both directions.
    if (stream.isReading())
        preferAlias(stream.read<uint32>());
    else
        stream.write(_Alias);
}

} // namespace KVPLOR
