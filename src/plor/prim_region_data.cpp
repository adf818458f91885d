/*
 * Streams a named region with its points, paths and zones, each with a parallel list of hide
 * entries. The name goes out as an attribute of the node, ahead of the version number.
 */
#include "wyx/plor/prim_region_data.h"

#include "wyx/misc/stream/stream.h"

namespace KVPLOR
{

void CPrimRegionData::serial(KVMISC::IStream &stream)
{
    stream.xmlPushBegin("REGION");
    stream.xmlSetAttrib("NAME");
    stream.serial(Name);
    stream.xmlPushEnd();

    const uint32 version = stream.serialClassVersion(2);
    stream.serialMagicCheck("REGION");
    stream.xmlSerialInNode("POINTS", Points);
    stream.xmlSerialInNode("PATHES", Paths);
    stream.xmlSerialInNode("ZONES", Zones);
    if (version >= 2)
    {
        stream.xmlSerialInNode("HIDEPOINTS", HidePoints);
        stream.xmlSerialInNode("HIDEZONES", HideZones);
        stream.xmlSerialInNode("HIDEPATHS", HidePaths);
    }
    else
    {
        // Older data has no hide lists, so they are sized to match and keep one entry for each
        // point, zone and path.
        HidePoints.resize(Points.size());
        HideZones.resize(Zones.size());
        HidePaths.resize(Paths.size());
    }
    stream.xmlPop();
}

} // namespace KVPLOR
