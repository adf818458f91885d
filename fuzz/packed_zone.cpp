// Packed zones, of both index widths, read by their class names as a game loads them, then asked for the hits of a few
// segments and for the triangles under the zone's own outline, as a game's collision asks.
#include "wyx/3d/packed_zone/packed_zone.h"
#include "input.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/math/polygon_2d.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVMISC::CCountedPtr<KV3D::CPackedZoneBase> zone;
    const bool read =
        KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serialPolymorphicPtr(zone); });
    if (!read || !zone)
        return 0;

    const KVMISC::CVector low = zone->Bounds.getMin();
    const KVMISC::CVector high = zone->Bounds.getMax();
    const KVMISC::CVector middle = (low + high) / 2;
    KVMISC::CVector hit;
    KVMISC::CVector normal;
    std::vector<KVMISC::CTriangle> tested;
    zone->intersectSegment(low, high, hit, &tested, &normal);
    zone->intersectSegment({middle.x, middle.y, high.z + 1}, {middle.x, middle.y, low.z - 1}, hit);
    zone->intersectSegment({low.x - 1, high.y + 1, middle.z}, {high.x + 1, low.y - 1, middle.z}, hit);

    KVMISC::CPolygon2D outline;
    outline.Vertices = {{low.x, low.y}, {high.x, low.y}, {high.x, high.y}, {low.x, high.y}};
    std::vector<KVMISC::CTriangle> triangles;
    zone->selectTriangles(outline, triangles);
    return 0;
}
