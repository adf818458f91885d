#include "support/3d/vegetables.h"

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
        vertices.setTexCoord(index++, 0, corner.x + 0.5f, 1 - corner.z / 2);
    }
    vertices.unlock();
    return blade;
}

} // namespace KVTEST
