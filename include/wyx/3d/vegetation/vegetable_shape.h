#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/vegetation/vegetable_types.h"

#include <string>
#include <vector>

namespace KV3D
{

/// The point that a vertex bends around in the wind.
enum TBendCenterMode : sint32
{
    BendCenterOrigin,
    BendCenterBelowVertex
};

/// A mesh and the wishes of its author, of which CVegetableShape::build grants those that fit together.
struct CVegetableShapeBuild
{
    /// Needs texture coordinates. The red of its colours is the bend weight; without colours, the height is.
    CVertexBuffer VB;
    CIndexBuffer PB;
    bool Lighted = false;
    bool PreComputeLighting = false;
    bool DoubleSided = false;
    bool AlphaBlend = false;
    bool BestSidedPreComputeLighting = false;
    float MaxBendWeight = 1;
    TBendCenterMode BendCenterMode = BendCenterOrigin;
};

/// The geometry of one kind of plant. Each shape has a file of its own.
class CVegetableShape
{
public:
    bool Lighted = false;
    bool DoubleSided = false;
    /// Lit once for each instance, and again from time to time, instead of by the vertex program.
    bool PreComputeLighting = false;
    bool AlphaBlend = false;
    /// A face is lit from whichever side the light comes.
    bool BestSidedPreComputeLighting = false;
    TBendCenterMode BendCenterMode = BendCenterOrigin;

    /// Positions, normals when lighted, the texture's coordinates, and a second set whose U is the bend weight.
    CVertexBuffer VB;
    std::vector<uint32> TriangleIndices;

    CVegetableShape() = default;

    void build(const CVegetableShapeBuild &vbuild);

    uint32 getNumTriangles() const { return static_cast<uint32>(TriangleIndices.size() / 3); }
    TVegetableRdrPass getRdrPass(TVegetableWater waterState) const;

    /// False when the search paths lack the file. Throws EStream when it is damaged.
    bool loadShape(const std::string &shapeName);

    /// Throws EInvalidDataStream when the vertices lack a value or a triangle names a vertex that does not exist.
    void serial(IStream &stream);

private:
    void checkGeometry(const IStream &stream) const;
};

} // namespace KV3D
