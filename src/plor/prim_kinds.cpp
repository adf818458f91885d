/*
 * Reads and writes the geometry of points and of vertex lists and leaves the rest of a primitive
 * to IPrimitive. In XML the geometry is handled before the base, and a bad vertex ends the read
 * before the base is reached. In the binary stream the base comes first, and that order is part of
 * the format.
 */
#include "wyx/plor/prim_kinds.h"

#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/plor/xml_utils.h"

namespace KVPLOR
{

using namespace KVMISC;

bool CPrimPoint::read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config)
{
    xmlNodePtr vertex = RequireChildNode(element, fileName, "PT");
    if (!vertex || !ReadPrimVertex(Position, fileName, vertex))
        return false;

    xmlNodePtr angle = CIXml::getFirstChildNode(element, "ANGLE");
    // write leaves out an angle of 0, so a missing element means 0. It is set explicitly because
    // the object may hold an older angle.
    if (!angle)
        Angle = 0;
    else if (!ReadFloatProperty("VALUE", Angle, fileName, angle))
        return false;
    return IPrimitive::read(element, fileName, version, config);
}

void CPrimPoint::write(xmlNodePtr element, const std::string &fileName) const
{
    WritePrimVertex(Position, addXmlElement(element, "PT"));
    if (Angle != 0)
        WriteFloatProperty("VALUE", Angle, addXmlElement(element, "ANGLE"));
    IPrimitive::write(element, fileName);
}

void CPrimPoint::serial(IStream &stream)
{
    IPrimitive::serial(stream);
    stream.serial(Position, Angle);
}

bool IPrimVertexList::read(xmlNodePtr element, const std::string &fileName, uint32 version, const CPlorConfig &config)
{
    // Reading replaces the old vertices. An element without any PT is accepted and leaves the list
    // empty.
    Vertices.clear();
    for (xmlNodePtr vertex : getXmlElements(element, "PT"))
    {
        // The vertex is appended first and then read in place, so after a failure the list still
        // ends with the one that couldn't be read.
        if (!ReadPrimVertex(Vertices.emplace_back(), fileName, vertex))
            return false;
    }
    return IPrimitive::read(element, fileName, version, config);
}

void IPrimVertexList::write(xmlNodePtr element, const std::string &fileName) const
{
    for (const CPrimVertex &vertex : Vertices)
        WritePrimVertex(vertex, addXmlElement(element, "PT"));
    IPrimitive::write(element, fileName);
}

void IPrimVertexList::serial(IStream &stream)
{
    IPrimitive::serial(stream);
    stream.serial(Vertices);
}

} // namespace KVPLOR
