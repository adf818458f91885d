/*
 * Makes a one-triangle plant and sows it on a landscape. sowGrass builds the shape from
 * grassBlade, stores it and its texture as files, and hands their paths to the landscape, whose
 * tile bank must already have a set 0.
 */
#include "support/3d/vegetables.h"

#include "support/pictures.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/vegetation/vegetable.h"

using namespace KV3D;

namespace KVTEST
{

CVegetableShapeBuild grassBlade()
{
    CVegetableShapeBuild blade;
    blade.PB.setIndexes(std::vector<uint32>{0, 1, 2});
    blade.VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
    blade.VB.setNumVertices(3);

    CVertexBufferReadWrite vertices(blade.VB);
    for (uint32 index = 0; const CVector &corner : {CVector(-0.5f, 0, 0), CVector(0.5f, 0, 0), CVector(0.5f, 0, 2)})
    {
        vertices.setVertexCoord(index, corner);
        vertices.setNormalCoord(index, {0, -1, 0});
        // The picture stands upright on the blade: the bottom corners get (0, 1) and (1, 1), the
        // tip (1, 0). The increment sits in the last call so that all three share one index.
        vertices.setTexCoord(index++, 0, corner.x + 0.5f, 1 - corner.z / 2);
    }
    vertices.unlock();
    return blade;
}

void sowGrass(CLandscape &landscape, const CTempDir &dir, float density)
{
    CVegetableShape blade;
    blade.build(grassBlade());
    CVegetable plant;
    plant.ShapeFile = dir.write("blade.veget", storedBytes(blade));
    plant.DensityNoise = {density, 0, 1};
    plant.DistanceType = 1;
    landscape.TileBank.getTileSet(0).getVegetableDesc().build({&plant, 1});
    landscape.loadVegetableTexture(dir.write("blade.tga", tgaFileOf(plainPicture(4, 4, {40, 220, 40}))));
}

} // namespace KVTEST
