/*
 * Writes a small scene into a temporary directory as files. The shapes come first, each a box with
 * its own checkered picture, and then the group places them as scaled instances in a row of rooms.
 * An instance finds its shape by the base name passed to writeCheckeredBox, so the two must match.
 */
#include "support/3d/house.h"

#include "support/3d/font.h"
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/pictures.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/whole_file.h"

#include <string>

using namespace KV3D;
using namespace KVMISC;

namespace KVTEST
{

namespace
{

void writeCheckeredBox(const CTempDir &dir, const std::string &name, CRGBA light, CRGBA dark)
{
    // Bit 5 of x ^ y flips every 32 pixels, giving 8 by 8 squares: dark at (0, 0), light at (32,
    // 0).
    const auto square = [&](uint32 x, uint32 y) { return (x ^ y) & 32 ? light : dark; };
    dir.write(name + ".tga", tgaFileOf(paintPicture(256, 256, square)));
    writeShapeFile(dir / (name + ".shape"), *makeMesh(describeBox(), {makeMaterial(name + ".tga")}));
}

} // namespace

void writeHouse(const CTempDir &dir)
{
    writeCheckeredBox(dir, "wall", {205, 190, 160}, {190, 175, 145});
    writeCheckeredBox(dir, "floor", {150, 150, 160}, {90, 90, 105});
    writeCheckeredBox(dir, "crate", {200, 130, 60}, {160, 95, 40});

    CGroupContent house = makeRowOfRooms(2);
    for (const uint32 room : {0, 1})
    {
        const CVector middle(0, 5 + 10 * float(room), 0);
        const auto add = [&](const char *shape, const CVector &offset, const CVector &halfSize)
        {
            house.Instances.push_back(makeInstance(shape, middle + offset, {room}));
            house.Instances.back().Scale = halfSize;
        };
        // The rooms' door walls meet back to back at y = 10: room 0's fills 9.8 to 10, room 1's 10
        // to 10.2.
        const float doorSide = room == 0 ? 4.9f : -4.9f;
        add("floor", {0, 0, -1.1f}, {5, 5, 0.1f});
        add("wall", {0, 0, 2.1f}, {5, 5, 0.1f});
        add("wall", {0, -doorSide, 0.5f}, {5, 0.1f, 1.5f});
        // Covers z from 1 to 2 above the door; with the side pieces, which start at x = 1 and -1,
        // it leaves open just the square of the portal.
        add("wall", {0, doorSide, 1.5f}, {1, 0.1f, 0.5f});
        for (const float side : {-1.f, 1.f})
        {
            add("wall", {4.9f * side, 0, 0.5f}, {0.1f, 5, 1.5f});
            add("wall", {3 * side, doorSide, 0.5f}, {2, 0.1f, 1.5f});
            add("crate", {(2 - 1.5f * float(room)) * side, 2 + side, -0.6f}, {0.4f, 0.4f, 0.4f});
        }
    }
    writeGroup(dir / "house.ig", house);
    dir.write("view_cs.txt", "house.ig\nCAMERA_START 0.6 3 0.6\n");
    dir.write("n019003l.pfb", readWholeFile(FontPath));
}

} // namespace KVTEST
