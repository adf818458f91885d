/*
 * Builds the parts of an instance group in memory and writes a finished group to a file. The small
 * makers fill in only the fields they are given; makeRowOfRooms combines clusters and portals into
 * a content that callers may extend with instances before writeGroup turns it into a group and
 * saves it.
 */
#include "support/3d/instance_groups.h"

#include "wyx/misc/file/whole_file.h"

using namespace KV3D;

namespace KVTEST
{

CCluster makeRoom(const std::string &name, const CVector &min, const CVector &max)
{
    CCluster room;
    room.Name = name;
    const CVector size = max - min;
    const CVector edges[] = {{size.x, 0, 0}, {0, size.y, 0}, {0, 0, size.z}};
    for (int axis = 0; axis < 3; ++axis)
    {
        const CVector &first = edges[axis];
        const CVector &second = edges[(axis + 1) % 3];
        // The cross product of each face's two edges points out of the box. For axis 0 the edges
        // run along x and y, so the face at min looks to -z and the one at max to +z; swapping two
        // points would turn a face round.
        room.addFace(min, min + second, min + first);
        room.addFace(max, max - first, max - second);
    }
    return room;
}

CPortal makeDoor(const std::string &name, const CVector &center, float halfSide)
{
    const CVector right = CVector::I * halfSide;
    const CVector up = CVector::K * halfSide;
    CPortal door;
    door.setName(name);
    // The corners go round the edge in order, so the outline doesn't cross itself.
    door.setPoly({center - right - up, center + right - up, center + right + up, center - right + up});
    return door;
}

CInstanceGroup::CInstance makeInstance(const std::string &shapeName, const CVector &position,
                                       const std::vector<uint32> &clusters)
{
    CInstanceGroup::CInstance instance;
    instance.ShapeName = shapeName;
    instance.Pos = position;
    instance.Clusters = clusters;
    return instance;
}

CPointLightNamed makeLamp(const std::string &animatedLight, const CVector &position, uint32 lightGroup)
{
    CPointLightNamed lamp;
    lamp.AnimatedLight = animatedLight;
    lamp.LightGroup = lightGroup;
    lamp.setPosition(position);
    return lamp;
}

CGroupContent makeRowOfRooms(uint32 roomCount, const CVector &globalPos)
{
    CGroupContent content;
    content.GlobalPos = globalPos;
    for (uint32 i = 0; i < roomCount; ++i)
    {
        const float y = 10 * static_cast<float>(i);
        content.Clusters.push_back(makeRoom("room" + std::to_string(i), {-5, y, -5}, {5, y + 10, 5}));
        // The last room gets no door. With two rooms, the only door lies at y = 10, the face they
        // share.
        if (i + 1 < roomCount)
            content.Portals.push_back(makeDoor("door" + std::to_string(i), {0, y + 10, 0}));
    }
    return content;
}

void writeGroup(const std::string &path, const CGroupContent &content)
{
    CInstanceGroup group;
    content.buildInto(group);
    KVMISC::writeRecord(path, group);
}

} // namespace KVTEST
