// The landscapes with and without the height map are matched leaf by leaf, so they must have been stitched alike.

#include "vesk/walkmesh_baker/zone_names.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

using namespace KVMISC;
using KV3D::CPatchLink;
using KV3D::CZone;

namespace KVVESK
{

namespace
{

using TBind = KV3D::CPatchInfo::CBindInfo;

// Serves for a patch's corners and its edges, and also as the most entries read from one bind.
constexpr sint32 SideCount = 4;

// NPatchs may be larger than the number of entries to read: 5 gives 4 here, while 2 stays 2.
sint32 countEntries(const TBind &bind)
{
    return std::min<sint32>(bind.NPatchs, SideCount);
}

// Comparing NPatchs first lets the count of one bind serve for both. Entries past that count are
// not compared, so what they hold cannot make two binds differ; with a count of 0, the zone ids
// decide.
bool isSameBind(const TBind &a, const TBind &b)
{
    return a.NPatchs == b.NPatchs && a.ZoneId == b.ZoneId && std::equal(a.Next, a.Next + countEntries(a), b.Next) &&
           std::equal(a.Edge, a.Edge + countEntries(a), b.Edge);
}

// The pairs run up to the first bind's count. Where the counts differ, the NumPatchs part of the
// line shows it.
std::string describeBinds(sint32 patch, sint32 edge, const TBind &a, const TBind &b)
{
    std::string line = toString("    The Patch %d that has not the same %dth bindEdge: NumPatchs: %d/%d; ZoneId: %d/%d",
                                patch, edge, a.NPatchs, b.NPatchs, a.ZoneId, b.ZoneId);
    for (sint32 i = 0; i < countEntries(a); ++i)
        line += toString("; Edge (%d,%d)/(%d,%d)", a.Next[i], a.Edge[i], b.Next[i], b.Edge[i]);
    return line;
}

// Goes on after a difference, so that one run reports everything that differs in the patch.
void appendDifferences(sint32 patch, const CPatchLink &a, const CPatchLink &b, std::vector<std::string> &lines)
{
    for (sint32 corner = 0; corner < SideCount; ++corner)
    {
        if (a.BaseVertices[corner] != b.BaseVertices[corner])
        {
            lines.push_back(toString("    The Patch %d has not the same %dth vertex: %d/%d", patch, corner,
                                     a.BaseVertices[corner], b.BaseVertices[corner]));
        }
    }
    for (sint32 edge = 0; edge < SideCount; ++edge)
    {
        if (!isSameBind(a.BindEdges[edge], b.BindEdges[edge]))
            lines.push_back(describeBinds(patch, edge, a.BindEdges[edge], b.BindEdges[edge]));
    }
}

// Both zones must have the same number of patches, since the first one's patch numbers index the
// twin as well; checkSameZone sees to that.
bool checkSameLinks(const char *name, const CZone &zone, const CZone &twin)
{
    // Gathered before anything is logged, because the heading and the hint belong in the log only
    // if some patch differs.
    std::vector<std::string> lines;
    for (sint32 patch = 0; patch < zone.getNumPatchs(); ++patch)
        appendDifferences(patch, *zone.getPatchConnect(patch), *twin.getPatchConnect(patch), lines);
    if (lines.empty())
        return true;

    kvwarning("ERROR: The zone %s has a different bind strucutre in the landscape and in the "
              "landscape_with_No_Heightmap",
              name);
    kvwarning("ERROR: Hint: Check your heightmap: it may be too precise or has too much noise, causing the "
              "terrain_stitcher to behav differently...");
    kvwarning("More Details (information landscape / information landscape_with_No_Heightmap):");
    // The finished line goes in as an argument, so that it is not itself read as a format.
    for (const std::string &line : lines)
        kvwarning("%s", line.c_str());
    return false;
}

// The order of the tests matters: both pointers are known to be set before the patch counts are
// read, and the counts to be equal before the links are compared. A zone absent from both
// landscapes counts as the same.
bool checkSameZone(const char *name, const CZone *zone, const CZone *twin)
{
    if (!zone && !twin)
        return true;
    if (!zone || !twin)
    {
        kvwarning("ERROR: The zone %s is %s in the landscape while it is %s in the landscape_with_No_Heightmap", name,
                  zone ? "present" : "not present", twin ? "present" : "not present");
        return false;
    }
    if (zone->getNumPatchs() != twin->getNumPatchs())
    {
        kvwarning("ERROR: The zone %s has %d Patchs in the landscape while it has %d Patchs in the "
                  "landscape_with_No_Heightmap",
                  name, zone->getNumPatchs(), twin->getNumPatchs());
        return false;
    }
    return checkSameLinks(name, *zone, *twin);
}

} // namespace

// Runs before either landscape is tessellated. The twin's normals are later given to the elements
// by leaf index alone, so stitching that differs could put a normal on the wrong element.
void CZoneTessellation::checkSameLandscapeHmBinds(const KV3D::CLandscape &landscape,
                                                  const KV3D::CLandscape &landscapeNoHeightmap) const
{
    for (const uint16 zoneId : ZoneIds)
    {
        const std::string name = getZoneNameById(zoneId);
        // The first zone that differs ends the run, after its details have been logged; the zones
        // behind it are not compared.
        if (!checkSameZone(name.c_str(), landscape.findZone(zoneId), landscapeNoHeightmap.findZone(zoneId)))
            throw Exception("The zone %s differs from its twin without the height map", name.c_str());
    }
}

} // namespace KVVESK
