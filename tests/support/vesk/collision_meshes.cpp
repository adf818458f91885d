/*
 * Writes six corners, then the same four triangles twice, first with groups 0 and 2 and then with
 * -1 for both.
 */
#include "support/vesk/collision_meshes.h"

namespace KVTEST
{

Bytes roomMeshFile(const KVMISC::CVector &corner)
{
    // 3 4 5
    // 0 1 2
    CBytes file;
    file.u32(6);
    for (const float y : {0, 4})
        for (const float x : {0, 4, 8})
            file.f32(corner.x + x, corner.y + y, corner.z + (x == 8 ? 1 : 0));

    file.u32(8);
    for (const bool footprint : {false, true})
    {
        const int westGroup = footprint ? -1 : 0;
        const int eastGroup = footprint ? -1 : 2;
        file.u32(0, 1, 4).u8(1, 1, 1).u32(westGroup, 3);
        // Corner 4 is the middle one, and the side facing it, 3 to 0, is the west door.
        file.u32(0, 4, 3).u8(1, 0, 1).u32(westGroup, 3);
        file.u32(1, 2, 5).u8(1, 1, 1).u32(eastGroup, 5);
        file.u32(1, 5, 4).u8(1, 1, 1).u32(eastGroup, 5);
    }
    return file;
}

} // namespace KVTEST
