/*
 * Writes the things that stand on the ground: trees, a pond and a house, each as shapes with their
 * textures and as groups of instances that place them. Shapes are modelled around their own
 * origin, and the groups move them to their places in the world. The house's mesh, rooms, portals
 * and collision faces are all derived from one set of dimensions, so that they stay aligned when
 * one of these changes. The wood is scattered at random, but from a fixed seed and by the same
 * ground functions that shape the terrain.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/zones.h"
#include "support/pictures.h"
#include "world.h"
#include "wyx/3d/landscape/zone_search.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/whole_file.h"

#include <cmath>
#include <numbers>
#include <random>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace SAMPLE
{

namespace
{

// A box between two opposite corners. `Material` is an index into the list of materials that the
// finished mesh is made with.
struct CBlock
{
    CVector Min;
    CVector Max;
    sint32 Material = 0;
};

// Joins boxes into one mesh by appending their vertices and faces; nothing is merged where boxes
// touch or overlap.
CMeshBuildData describeBlocks(std::initializer_list<CBlock> blocks)
{
    CMeshBuildData mesh;
    for (const CBlock &block : blocks)
    {
        const CMeshBuildData box = describeBox(block.Min, block.Max);
        for (CMesh::CFace face : box.Faces)
        {
            face.MaterialId = block.Material;
            // Must come before the box's own vertices are appended: the count so far is what its
            // indices have to be moved by.
            for (CMesh::CCorner &corner : face.Corner)
                corner.Vertex += static_cast<sint32>(mesh.Vertices.size());
            mesh.Faces.push_back(face);
        }
        mesh.Vertices.insert(mesh.Vertices.end(), box.Vertices.begin(), box.Vertices.end());
        // The last box's flags stand for the whole mesh, which works as long as describeBox gives
        // every box the same ones.
        mesh.VertexFlags = box.VertexFlags;
    }
    return mesh;
}

void writeTreeShape()
{
    writeTexture("maps/leaves.tga", 32, 50, 110, 50);
    constexpr uint32 Opaque = CMeshMultiLod::CMeshSlot::HasOpaqueMaterial;
    // A trunk and two tiers of crown. The trunk starts one metre below the origin, so that it
    // still meets the ground on a slope.
    const CMeshBuildData near =
        describeBlocks({{{-0.4f, -0.4f, -1}, {0.4f, 0.4f, 3}}, {{-3, -3, 3}, {3, 3, 6}}, {{-2, -2, 6}, {2, 2, 9}}});
    // One box of the crown's full height, its width of 5 between the tiers' 6 and 4.
    const CMeshBuildData far = describeBox({-2.5f, -2.5f, 2}, {2.5f, 2.5f, 9});
    writeShapeFile(prepare("shapes/tree.shape"),
                   *makeMultiLod({{near, 150, Opaque}, {far, 600, Opaque | CMeshMultiLod::CMeshSlot::CoarseMesh}},
                                 {makeMaterial("leaves.tga")}));
}

// Two waves across the map add up to at most 2, and where they pass 0.7 there is a grove. Steep
// ground, the pond with its shore and the surroundings of the house stay bare. The slope costs
// four evaluations of the ground, so it is tested after the waves.
bool isWooded(const CVector &place)
{
    const auto isBeyond = [&](const CVector &center, float radius)
    { return std::hypot(place.x - center.x, place.y - center.y) > radius; };
    return std::sin(place.x / 43) + std::cos(place.y / 57) > 0.7f && getGroundSlope(place.x, place.y) < 0.5f &&
           isBeyond(PondCenter, PondRadius + 5) && isBeyond(HouseCenter, 40);
}

// The house, around the middle of its floor. Its door is in the south wall, and another leads through a partition to
// the back room.
constexpr float HalfLength = 14;
constexpr float HalfDepth = 8;
// The gaps in the walls are 4 wide and run from the floor to the eaves, also 4 high. This is why
// the portals are centred at a height of `HalfDoor`; a change of the eaves has to keep the two in
// step.
constexpr float HalfDoor = 2;
constexpr float Eaves = 4;
constexpr float Wall = 0.3f;
// The y of the partition's south face; the wall's thickness lies north of it.
constexpr float Partition = 2;
/// The fire burns against the back wall. Its chimney stands in the roof above it, and rises well over it.
constexpr KVMISC::CVector Hearth{-1.5f, 7, 0};
constexpr float ChimneyHalfSide = 0.7f;
// The roof slab ends at `Eaves` + 2, so the chimney shows for 1.5 metres above it.
constexpr float ChimneyTop = Eaves + 3.5f;

void writeHouseShapes()
{
    // Outer walls first, with the gap of the front door between the two southern pieces, then the
    // partition with its own gap. The floor slab has its top at 0, and it and the roof take
    // material 1; the rest, chimney included, take material 0.
    CMeshBuildData shell = describeBlocks({{{-HalfLength, -HalfDepth, 0}, {Wall - HalfLength, HalfDepth, Eaves}},
                                           {{HalfLength - Wall, -HalfDepth, 0}, {HalfLength, HalfDepth, Eaves}},
                                           {{-HalfLength, HalfDepth - Wall, 0}, {HalfLength, HalfDepth, Eaves}},
                                           {{-HalfLength, -HalfDepth, 0}, {-HalfDoor, Wall - HalfDepth, Eaves}},
                                           {{HalfDoor, -HalfDepth, 0}, {HalfLength, Wall - HalfDepth, Eaves}},
                                           {{-HalfLength, Partition, 0}, {-HalfDoor, Partition + Wall, Eaves}},
                                           {{HalfDoor, Partition, 0}, {HalfLength, Partition + Wall, Eaves}},
                                           {{-HalfLength, -HalfDepth, -1}, {HalfLength, HalfDepth, 0}, 1},
                                           {{-HalfLength, -HalfDepth, Eaves}, {HalfLength, HalfDepth, Eaves + 2}, 1},
                                           {{Hearth.x - ChimneyHalfSide, HalfDepth - 2 * ChimneyHalfSide, Eaves + 1},
                                            {Hearth.x + ChimneyHalfSide, HalfDepth, ChimneyTop}}});
    // Each light map uses a quarter of its picture, which leaves room for the other.
    addLightMapCoordinates(shell);
    // The second set squeezes coordinates of 0 to 1 into 0.1 to 0.4. On the 16 pixels of a light
    // map that is 1.6 to 6.4, inside the 8 painted ones with a margin for filtering.
    for (CMesh::CFace &face : shell.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            corner.Uvws[1] = {0.1f + 0.3f * corner.Uvws[0].x, 0.1f + 0.3f * corner.Uvws[0].y, 0};

    std::vector<CMaterial> materials;
    // The order gives the material indices used by the blocks above: wall is 0 and roof is 1.
    for (const std::string part : {"wall", "roof"})
    {
        // The light grows from 160 in row 0 to 230 in row 7.
        const auto paintLight = [](uint32 x, uint32 y)
        { return x < 8 && y < 8 ? CRGBA(uint8(160 + 10 * y), uint8(160 + 10 * y), 170) : CRGBA(0, 0, 0, 0); };
        writePicture("lightmaps/" + part + "_0.tga", paintPicture(16, 16, paintLight));
        materials.push_back(makeLightMapMaterial({part + "_0.tga"}));
        materials.back().setTexture(0, new CTextureFile(part + ".tga"));
    }
    writeTexture("maps/wall.tga", 64, 230, 215, 180);
    writeTexture("maps/roof.tga", 64, 170, 80, 60);
    writeShapeFile(prepare("shapes/house.shape"), *makeMesh(shell, materials));
    // The folder exists already, made for the house's shape just before.
    writeShapeFile("shapes/table.shape", *makeMesh(describeBox({-2, -1, 0}, {2, 1, 1}), {makeMaterial("roof.tga")}));
}

void writeHouseGroup()
{
    CGroupContent house;
    const auto at = [](float x, float y, float z) { return HouseCenter + CVector(x, y, z); };
    // The instances name their rooms by position in this list: 0 is the porch, 1 the hall, 2 the
    // back room. Neighbouring rooms share a plane, and each portal lies on one.
    house.Clusters = {makeRoom("porch", at(-HalfDoor, -HalfDepth - 1, 0), at(HalfDoor, -HalfDepth, Eaves)),
                      makeRoom("hall", at(-HalfLength, -HalfDepth, 0), at(HalfLength, Partition, Eaves)),
                      makeRoom("back room", at(-HalfLength, Partition, 0), at(HalfLength, HalfDepth, Eaves))};
    // The porch alone is linked to the world outside, so the view passes between the open air and
    // the hall by way of it.
    house.Clusters.front().FatherVisible = house.Clusters.front().VisibleFromFather = true;
    house.Portals = {makeDoor("front door", at(0, -HalfDepth, HalfDoor), HalfDoor),
                     makeDoor("inner door", at(0, Partition, HalfDoor), HalfDoor)};
    // The fire is in the back room, in sight of the hall through the inner door; its smoke leaves in the open air.
    house.Instances = {makeInstance("house", HouseCenter, {0, 1, 2}), makeInstance("table", at(1, 5, 0), {2}),
                       makeInstance("fire.ps", HouseCenter + Hearth, {2}),
                       makeInstance("chimney.ps", at(Hearth.x, HalfDepth - ChimneyHalfSide, ChimneyTop))};
    house.PointLights = {makeLamp("", at(0, 0, 3))};
    writeGroup(prepare("house/house.ig"), house);
}

/// Three by three quads, once as the floor, which leaves out the partition, and once as the footprint.
void writeHouseCollision()
{
    constexpr uint32 Cells = 3;
    constexpr uint32 Stride = Cells + 1;
    CBytes file;
    file.u32(Stride * Stride);
    // Four lines each way, from south to north and from west to east. The middle row of cells is
    // as thin as the partition, the middle column as wide as the doors.
    for (const float y : {-HalfDepth, Partition, Partition + Wall, HalfDepth})
        for (const float x : {-HalfLength, -HalfDoor, HalfDoor, HalfLength})
            file.f32(HouseCenter.x + x, HouseCenter.y + y, HouseCenter.z);

    constexpr sint32 Floor = 0;
    constexpr sint32 Footprint = -1;
    constexpr sint32 Material = 1;
    // Kept apart because the file wants the number of faces first, and that is known only after
    // the loop: 7 floor cells and 9 of the footprint make 32 triangles.
    CBytes faces;
    uint32 faceCount = 0;
    for (const sint32 group : {Floor, Footprint})
    {
        for (uint32 cell = 0; cell < Cells * Cells; ++cell)
        {
            const uint32 row = cell / Cells;
            const bool inLineWithDoors = cell % Cells == 1;
            if (group == Floor && row == 1 && !inLineWithDoors)
                continue;
            // A row has one corner more than it has cells, hence the added row: cell 4, in row 1,
            // starts at corner 5, and its triangles are 5, 6, 10 and 5, 10, 9.
            const uint32 corner = cell + row;
            // False just for the middle cell of the south row, where the front door is.
            const bool southIsWall = row != 0 || !inLineWithDoors;
            faces.u32(corner, corner + 1, corner + 1 + Stride).u8(true, true, southIsWall).u32(group, Material);
            faces.u32(corner, corner + 1 + Stride, corner + Stride).u8(true, true, true).u32(group, Material);
            faceCount += 2;
        }
    }
    writeWholeFile(prepare("house/house.cmb"), file.u32(faceCount).append(faces).bytes());
}

} // namespace

void writeTrees()
{
    writeTreeShape();

    // They are planted on a flat map; the build lifts them onto the ground.
    std::minstd_rand random;
    const auto pick = [&](float range) { return range * float(random() % 1000) / 1000; };
    for (uint32 row = FirstRow; row < FirstRow + ZonesPerSide; ++row)
    {
        for (uint32 column = FirstColumn; column < FirstColumn + ZonesPerSide; ++column)
        {
            CGroupContent wood;
            // After 100 tries the loop goes on until one tree stands, so no group is empty. Every
            // zone must therefore have some wooded ground, or the loop does not end.
            for (int attempt = 0; attempt < 100 || wood.Instances.empty(); ++attempt)
            {
                // The braces fix the order of the two random picks, x before y. Rows count
                // southwards, so y falls as the row grows.
                const CVector place{float(column) * ZoneSize + pick(ZoneSize), -float(row) * ZoneSize - pick(ZoneSize),
                                    0};
                if (!isWooded(place))
                    continue;
                wood.Instances.push_back(makeInstance("tree", place));
                wood.Instances.back().Rot = CQuat(CVector::K, pick(std::numbers::pi_v<float>));
            }
            writeGroup(prepare("trees/" + formatZoneName(column, row) + ".ig"), wood);
        }
    }
}

void writePond()
{
    CPolygon2D outline;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The minus makes the corners run clockwise seen from above.
        const float angle = -float(corner) * std::numbers::pi_v<float> / 4;
        outline.Vertices.emplace_back(PondRadius * std::cos(angle), PondRadius * std::sin(angle));
    }
    CWaterShape water;
    water.setShape(outline);
    // A game that draws its sky into the scene's environment map sees it on the pond; a viewer without one, the
    // picture.
    water.setEnvMap(0, new CTextureFile("sky.tga"));
    water.setUseSceneWaterEnvMap(0, true);
    writeTexture("maps/sky.tga", 32, 120, 170, 230);
    writeShapeFile(prepare("shapes/pond.shape"), water);

    CGroupContent pond;
    pond.Instances = {makeInstance("pond", PondCenter)};
    writeGroup("pond.ig", pond);
}

void writeHouse()
{
    // The shapes and the particle systems written here are what the group then places by name,
    // such as fire.ps.
    writeHouseShapes();
    writeFire();
    writeHouseGroup();
    writeHouseCollision();
}

} // namespace SAMPLE
