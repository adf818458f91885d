// The records of a zone file. The misspelt node names are part of the format.

#include "wyx/3d/landscape/zone.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr uint32 ZoneVersion = 4;
constexpr uint32 OldestZoneVersion = 3;
constexpr uint32 PatchVersion = 7;
constexpr uint32 OldestPatchVersion = 2;
// Limits vertices and patches alike: 65536 of them are numbered 0 to 65535, the range of a uint16.
constexpr sint32 MaxVertexCount = 0x10000;
/// The steps from one end of a packed coordinate's range to the other.
constexpr float PackedSpan = 0x10000;

// Refuses data older than the oldest layout that the caller can read, and returns the version for
// the caller to branch on.
uint32 serialVersionFrom(IStream &stream, uint32 oldest, uint32 current)
{
    const uint32 version = stream.serialClassVersion(current);
    if (version < oldest)
        throw EOlderStream(stream);
    return version;
}

void refuseFault(const IStream &stream, const char *fault)
{
    if (fault)
        stream.throwInvalidData(fault);
}

/// Before patch version 7 a light direction followed each colour.
struct COldTileColor : CTileColor
{
    // The light vector is read only to move past it, and its value is dropped.
    void serial(IStream &stream)
    {
        CTileColor::serial(stream);
        uint8 lightVector[3] = {};
        stream.xmlSerialInNode("LIGHT_VECTOR", lightVector);
    }
};

bool isFinite(const CVector &vector)
{
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
}

bool usesOnlyLights(const CPatchRecord &patch, size_t lightCount)
{
    for (const CTileLightInfluence &influence : patch.TileLightInfluences)
        for (uint32 light = 0; light < influence.countLights(); ++light)
            if (influence.Light[light] >= lightCount)
                return false;
    return true;
}

} // namespace

void CPackedVector::serial(IStream &stream)
{
    stream.serial(x, y, z);
}

void CPatchInfo::CBindInfo::serial(IStream &stream)
{
    // Writing goes through a copy that holds only the neighbours in use, so that leftovers in the
    // other slots do not reach the file: with two neighbours, just the first two entries of Next
    // and Edge are taken over. Reading fills the object itself.
    CBindInfo tidy{NPatchs, ZoneId};
    std::copy_n(Next, countNeighbors(), tidy.Next);
    std::copy_n(Edge, countNeighbors(), tidy.Edge);
    CBindInfo &stored = stream.isReading() ? *this : tidy;

    stream.serialClassVersion(0);
    stream.xmlSerialInNode("NPATCH", stored.NPatchs);
    // A kind that a file holds is reported, and kept: it binds nothing across its edge.
    kvassertAs(hasValidKind(), "(NPatchs==0) | (NPatchs==1) | (NPatchs==2) | (NPatchs==4) | (NPatchs==5)");
    stream.xmlSerialInNode("ZONE_ID", stored.ZoneId);
    stream.xmlSerialInNode("NEXT_PATCH", stored.Next);
    stream.xmlSerialInNode("NEXT_EDGE", stored.Edge);
}

void CZoneBorderVertex::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.xmlSerialInNode("CURRENT_VERTEX", CurrentVertex);
    stream.xmlSerialInNode("NEIGHTBOR_ZONE_ID", NeighborZoneId);
    stream.xmlSerialInNode("NEIGHTBOR_VERTEX", NeighborVertex);
}

void CPatchLink::serial(IStream &stream)
{
    // Version 0 has two order bytes here. They are read to stay in step with the stream, and then
    // dropped.
    if (stream.serialClassVersion(1) == 0)
    {
        uint8 oldOrderS = 0;
        uint8 oldOrderT = 0;
        stream.serial(oldOrderS, oldOrderT);
    }
    stream.serial(ErrorSize);
    stream.xmlSerialInNode("BASE_VERTICES", BaseVertices);
    stream.xmlSerialInNode("BIND_EDGES", BindEdges);
}

// The same calls read and write, so their order is the file layout and cannot be changed freely.
// What an older version lacks is filled in with fixed values, and the result then has to pass the
// same findFault as a current record.
void CPatchRecord::serial(IStream &stream)
{
    const uint32 version = serialVersionFrom(stream, OldestPatchVersion, PatchVersion);
    stream.xmlSerialInNode("VERTICIES", Vertices);
    stream.xmlSerialInNode("TANGENTS", Tangents);
    stream.xmlSerialInNode("INTERIORS", Interiors);
    stream.xmlSerialInNode("TILES", Tiles);
    if (version >= 7)
        stream.xmlSerialInNode("TILE_COLORS", TileColors);
    else
        readOldTileColors(stream);
    stream.xmlSerialInNode("ORDER_S", OrderS);
    stream.xmlSerialInNode("ORDER_T", OrderT);
    stream.xmlSerialInNode("COMPRESSED_LUMELS", CompressedLumels);
    serialSmoothing(stream, version);

    // Files before version 5 hold no influences, so they are reset instead, once the orders have
    // been read.
    if (version >= 5)
        stream.xmlSerialInNode("TILE_LIGHT_INFLUENCES", TileLightInfluences);
    else
        clearTileLightInfluences();

    // Tiles from before version 6 get one fixed state, whatever the file gave them.
    if (version < 6)
        for (CTileElement &tile : Tiles)
            tile.setVegetableState(CTileElement::AboveWater);

    if (stream.isReading())
        refuseFault(stream, findFault());
}

void CPatchRecord::readOldTileColors(IStream &stream)
{
    std::vector<COldTileColor> colors;
    stream.xmlSerialInNode("TILE_COLORS", colors);
    TileColors.assign(colors.begin(), colors.end());
}

// A version 2 record gets no rotation, no corner flags and all edges smooth. Version 3 stores the
// first two, and from version 4 on the edge flags are stored as well.
void CPatchRecord::serialSmoothing(IStream &stream, uint32 version)
{
    if (version >= 3)
    {
        stream.xmlSerialInNode("NOISE_ROTATION", NoiseRotation);
        stream.xmlSerialInNode("CORNER_SMOOTH_FLAG", _CornerSmoothFlag);
    }
    else
        NoiseRotation = _CornerSmoothFlag = 0;

    // Only the AllEdgesSmooth bits are exchanged with the file. Reading clears the other bits of
    // Flags, while writing leaves them as they are in memory.
    uint8 edgeFlags = version >= 4 ? Flags & AllEdgesSmooth : AllEdgesSmooth;
    if (version >= 4)
        stream.xmlSerialInNode("FLAGS", edgeFlags);
    if (stream.isReading())
        Flags = edgeFlags & AllEdgesSmooth;
}

// Returns null when the record is consistent. The orders are tested first, because the sizes that
// follow have to agree with them.
const char *CPatchRecord::findFault() const
{
    if (!isValidOrder(OrderS) || !isValidOrder(OrderT))
        return "a patch order is not 2, 4, 8 or 16";
    if (Tiles.size() != countTiles())
        return "a patch's tiles do not match its orders";
    if (TileColors.size() != countTileCorners())
        return "a patch's tile colours do not match its orders";
    if (CompressedLumels.size() != countTiles() * LumelBlockBytes)
        return "a patch's lumels do not match its orders";
    if (TileLightInfluences.size() != countBlockCorners())
        return "a patch's light influences do not match its orders";
    return nullptr;
}

// The checks wait until everything has been read, since they compare the arrays with one another.
// A fault makes reading throw.
void CZone::serial(IStream &stream)
{
    if (stream.isReading())
        kvassert(!Compiled);
    const uint32 version = serialVersionFrom(stream, OldestZoneVersion, ZoneVersion);
    stream.serialMagicCheck(fourLetters("ZONE"));
    stream.xmlSerialInNode("ZONE_ID", ZoneId);
    stream.xmlSerialInNode("BB", ZoneBB);
    stream.xmlSerialInNode("PATCH_BIAS", PatchBias);
    stream.xmlSerialInNode("PATCH_SCALE", PatchScale);
    stream.xmlSerialInNode("NUM_VERTICES", NumVertices);
    stream.xmlSerialInNode("BORDER_VERTICES", BorderVertices);
    stream.xmlSerialInNode("PATCHES", Patchs);
    stream.xmlSerialInNode("PATCH_CONNECTS", PatchConnects);
    if (version >= 4)
        stream.xmlSerialInNode("POINT_LIGHTS", _PointLightArray);

    if (!stream.isReading())
        return;
    resetClipState();
    refuseFault(stream, findFault());
}

// Judges what the zone can tell about itself and returns the first fault, or null. Whether its
// links fit other zones is left to checkLinksTo.
const char *CZone::findFault() const
{
    // The scale is tested after the multiplication, because one near the top of the float range is
    // finite itself but overflows over 65536 steps. NaN fails as well.
    if (!isFinite(PatchBias) || !std::isfinite(PatchScale * PackedSpan))
        return "the zone's position or scale is not a number";
    if (!isFinite(ZoneBB.getCenter()) || !isFinite(ZoneBB.getHalfSize()))
        return "the zone's box is not a number";
    // createBaseVertices allocates this many entries, so a negative or huge count has to be
    // stopped here.
    if (NumVertices < 0 || NumVertices > MaxVertexCount)
        return "the zone's vertex count is out of range";
    if (Patchs.size() > MaxVertexCount)
        return "the zone has too many patches";
    // compile uses one patch number as the index into both arrays without testing it again.
    if (PatchConnects.size() != Patchs.size())
        return "the zone does not have one link for each patch";

    for (const CZoneBorderVertex &vertex : BorderVertices)
        if (vertex.CurrentVertex >= NumVertices)
            return "a border vertex is not a vertex of the zone";
    // Testing the largest of the corners covers the others.
    for (const CPatchLink &link : PatchConnects)
        if (std::ranges::max(link.BaseVertices) >= NumVertices)
            return "a patch corner is not a vertex of the zone";
    for (const CPatch &patch : Patchs)
    {
        if (const char *fault = patch.findFault())
            return fault;
        if (!usesOnlyLights(patch, _PointLightArray.getPointLights().size()))
            return "a patch names a point light that the zone lacks";
    }
    return nullptr;
}

} // namespace KV3D
