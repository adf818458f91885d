/*
 * Keeps the tree of one primitive file with its alias counter and static part, and moves it to and
 * from XML and the stream, or builds it from the points, paths and zones of an older region. Each
 * way of loading empties the root first and then fills it. The static part depends on the file
 * name, so it is looked up again whenever a read sets that name. The XML read reports failure by
 * returning false, while the stream read goes through checkData.
 */
#include "wyx/plor/primitives.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/prim_alias.h"
#include "wyx/plor/prim_edit_context.h"
#include "wyx/plor/prim_region_data.h"
#include "wyx/plor/xml_utils.h"

#include <utility>

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

constexpr sint32 FileVersion = 1;

// Points and paths are cloned as their own class; whatever else comes in is turned into a zone
// made of the shared part and the vertices.
std::unique_ptr<IPrimitive> copyAsPointPathOrZone(const IPrimitive &older)
{
    if (dynamic_cast<const CPrimPoint *>(&older) || dynamic_cast<const CPrimPath *>(&older))
        return older.clone();

    auto zone = std::make_unique<CPrimZone>();
    // Assigning through the base reference copies only what IPrimitive holds, so the vertices have
    // to follow separately.
    static_cast<IPrimitive &>(*zone) = older;
    zone->Vertices.assign(older.getVertices(), older.getVertices() + older.getVertexCount());
    return zone;
}

} // namespace

CPrimitives::CPrimitives()
    : RootNode(std::make_unique<CPrimNode>()), _PlorConfig(CPrimEditContext::getInstance().CurrentConfig)
{
}

CPrimitives::CPrimitives(const CPrimitives &other) : CPrimitives()
{
    *this = other;
}

CPrimitives &CPrimitives::operator=(const CPrimitives &other)
{
    if (this == &other)
        return *this;

    RootNode = other.RootNode->clone();
    // Empties the table and clears the link of each remaining holder, so that no entry of the
    // former tree is left when the new one is linked below.
    dropAllAliases();
    _StaticPart = other._StaticPart;
    _LastGeneratedAlias = other._LastGeneratedAlias;
    _PlorConfig = CPrimEditContext::getInstance().CurrentConfig;

    // Lives until the function returns, and so spans the linking of the whole cloned tree.
    const CPrimEditScope scope(_PlorConfig, this);
    RootNode->propagateBranchLink();
    return *this;
}

CPrimitives::~CPrimitives()
{
    // The members are destroyed after this body, so the holders lose their pointer to this object
    // while the table still exists.
    dropAllAliases();
}

void CPrimitives::emptyRoot()
{
    RootNode->deleteAllChildren();
    RootNode->deleteAllProperties();
}

void CPrimitives::lookUpStaticPart()
{
    // Without a configuration the static part keeps its former value.
    if (_PlorConfig)
        _StaticPart = _PlorConfig->getStaticPartOfFile(_Filename);
}

bool CPrimitives::read(xmlNodePtr xmlNode, const std::string &fileName, const CPlorConfig &config)
{
    kvassert(xmlNode);
    if (!xmlNode)
        return false;

    // The lookup uses _Filename, so the name comes first. Both are set before the document is
    // checked: a read that fails leaves the new name and an emptied or partly filled root, not the
    // former content.
    _Filename = CFile::getFilename(fileName);
    lookUpStaticPart();
    emptyRoot();

    if (CIXml::getNodeName(xmlNode) != "PRIMITIVES")
    {
        XmlNodeError(xmlNode, fileName, "This XML document is not a Wyx primitive file");
        return false;
    }
    sint32 version = 0;
    if (!ReadIntProperty("VERSION", version, fileName, xmlNode))
        return false;
    // With FileVersion at 1, versions 0 and 1 pass, while -1 and 2 are refused.
    if (version < 0 || version > FileVersion)
    {
        Error(fileName, "CPrimitives::read : Unknown file version (%d)", version);
        return false;
    }

    xmlNodePtr rootElement = RequireChildNode(xmlNode, fileName, "ROOT_PRIMITIVE");
    if (!rootElement)
        return false;
    // Comes before the tree, so that an alias generated while it is read would continue from the
    // counter of this file.
    readLastGeneratedAlias(rootElement, fileName, version);
    return RootNode->read(rootElement, fileName, uint32(version), config);
}

void CPrimitives::readLastGeneratedAlias(xmlNodePtr rootElement, const std::string &fileName, sint32 version)
{
    // Stays 0 for version 0, which is not searched for a counter, and when the element is missing,
    // which is reported but does not fail the read. The search for a free alias then begins at 1.
    _LastGeneratedAlias = 0;
    if (version == 0)
        return;
    if (xmlNodePtr alias = RequireChildNode(rootElement, fileName, "ALIAS"))
        ReadUIntProperty("LAST_GENERATED", _LastGeneratedAlias, fileName, alias);
}

void CPrimitives::write(xmlDocPtr doc, const std::string &fileName) const
{
    kvassert(doc);
    if (doc)
        write(addXmlRoot(doc, "PRIMITIVES"), fileName);
}

void CPrimitives::write(xmlNodePtr root, const std::string &fileName) const
{
    kvassert(root);
    if (!root)
        return;

    WriteIntProperty("VERSION", FileVersion, root);
    xmlNodePtr rootElement = addXmlElement(root, "ROOT_PRIMITIVE");
    // Sits beside the properties and children of the root, whose own read picks out only PROPERTY
    // and CHILD elements and so passes over it.
    WriteUIntProperty("LAST_GENERATED", _LastGeneratedAlias, addXmlElement(rootElement, "ALIAS"));
    RootNode->write(rootElement, fileName);
}

void CPrimitives::serial(IStream &stream)
{
    stream.serialClassVersion(FileVersion);
    if (!stream.isReading())
        return stream.write(RootNode, _Filename);

    // First, so that the aliases about to be read are free.
    emptyRoot();
    auto root = stream.read<std::unique_ptr<IPrimitive>>();
    // The other methods use RootNode without testing it, so a null root must not replace the
    // present one.
    stream.checkData(root != nullptr, "a primitive file has no root");
    RootNode = std::move(root);
    stream.serial(_Filename);
    // The static part is not in the stream; it follows from the name just read.
    lookUpStaticPart();
}

void CPrimitives::convertRegion(const CPrimRegionData &region)
{
    const auto convertAll = [this](const auto &primitives, const std::vector<bool> &hidden)
    {
        // A list of flags shorter than its primitives leaves the rest visible: with three points
        // and the flags {true}, only the first is hidden.
        for (size_t i = 0; i < primitives.size(); ++i)
            convertPrimitive(primitives[i], i < hidden.size() && hidden[i]);
    };
    emptyRoot();
    convertAll(region.Points, region.HidePoints);
    convertAll(region.Paths, region.HidePaths);
    convertAll(region.Zones, region.HideZones);
}

// Each older primitive gets a node of its own under the root, with the converted copy as its
// child.
void CPrimitives::convertPrimitive(const IPrimitive &older, bool hidden)
{
    std::unique_ptr<IPrimitive> group = std::make_unique<CPrimNode>();
    group->addPropertyByName("name", std::make_unique<CPropertyString>());
    addConvertedCopy(*group, older, hidden);
    RootNode->insertChildAt(std::move(group));
}

void CPrimitives::addConvertedCopy(IPrimitive &parent, const IPrimitive &older, bool hidden)
{
    std::unique_ptr<IPrimitive> copy = copyAsPointPathOrZone(older);
    copy->addPropertyByName("name", std::make_unique<CPropertyString>());
    // A visible primitive gets no such property at all; a hidden one gets it with its default
    // value.
    if (hidden)
        copy->addPropertyByName("hidden", std::make_unique<CPropertyString>());
    parent.insertChildAt(std::move(copy));
}

} // namespace KVPLOR
