/*
 * Turns a mesh with UVs into a square table that gives each covered texel a position and a normal
 * on the character's surface. compile() checks the mesh, rasterises the chosen triangles into an
 * oversampled table, reduces that to one sample per texel and then widens the covered area by a
 * texel. EmptyPixel marks what is still uncovered in each of these steps. serial() stores the mesh
 * along with the finished table.
 */
#include "wyx/3d/character_lod/lod_character_shape_build.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>
#include <cmath>

using KVMISC::CTriangle;
using KVMISC::fourLetters;

namespace KV3D
{
namespace
{

using CPixelInfo = CLodCharacterShapeBuild::CPixelInfo;

constexpr sint32 TableSide = CLodCharacterTexInfo::Side;
constexpr size_t MaxVertices = 0x10000;

/// A square of texels that tiles the plane.
struct CTexelTable
{
    explicit CTexelTable(sint32 side) : Side(side), Texels(size_t(side) * side, CLodCharacterShapeBuild::EmptyPixel) {}

    CPixelInfo &at(sint32 x, sint32 y) { return Texels[wrap(y) * Side + wrap(x)]; }
    // The remainder of a negative number is negative or zero in C++, hence the second step: with a
    // side of 4, -1 gives (-1 + 4) % 4 = 3.
    size_t wrap(sint32 coordinate) const { return (coordinate % Side + Side) % Side; }

    sint32 Side;
    std::vector<CPixelInfo> Texels;
};

bool isEmpty(const CPixelInfo &texel)
{
    return texel == CLodCharacterShapeBuild::EmptyPixel;
}

/// The vector that varies linearly over a triangle and takes given values at its corners.
class CLinearField
{
public:
    CLinearField(const CTriangle &triangle, const CVector &v0, const CVector &v1, const CVector &v2)
    {
        triangle.computeGradient(v0.x, v1.x, v2.x, _Gradients[0]);
        triangle.computeGradient(v0.y, v1.y, v2.y, _Gradients[1]);
        triangle.computeGradient(v0.z, v1.z, v2.z, _Gradients[2]);
        // Needs the gradients already set. Taking the slope at corner 0 off its value makes at()
        // return v0 there.
        _AtOrigin = v0 - slopeTo(triangle.V0);
    }

    CVector at(const CVector &point) const { return slopeTo(point) + _AtOrigin; }

private:
    CVector slopeTo(const CVector &point) const
    {
        return {_Gradients[0].dot(point), _Gradients[1].dot(point), _Gradients[2].dot(point)};
    }

    std::array<CVector, 3> _Gradients;
    CVector _AtOrigin;
};

// Where triangles overlap, the later one overwrites the earlier. UVs outside 0 to 1 come back in
// on the opposite side, as at() wraps.
void rasterise(const CLodCharacterShapeBuild &build, const uint32 *corners, CTexelTable &table)
{
    const auto onTable = [&](uint32 vertex)
    { return CVector(build.UVs[vertex].u, build.UVs[vertex].v, 0) * float(table.Side); };
    const CTriangle triangle{onTable(corners[0]), onTable(corners[1]), onTable(corners[2])};
    const auto fieldOf = [&](const std::vector<CVector> &values)
    { return CLinearField(triangle, values[corners[0]], values[corners[1]], values[corners[2]]); };
    const CLinearField positions = fieldOf(build.Vertices);
    const CLinearField normals = fieldOf(build.Normals);

    // Texel 3 has its centre at 3.5. Moving the triangle by half a texel puts the centres on whole
    // numbers for computeBorders(); the loop adds the half back because the two fields were built
    // on the unmoved triangle.
    constexpr CVector toCentre(0.5f, 0.5f, 0);
    KVMISC::CPolygon2D::TBorders rows;
    sint32 y = 0;
    KVMISC::CPolygon2D(CTriangle{triangle.V0 - toCentre, triangle.V1 - toCentre, triangle.V2 - toCentre})
        .computeBorders(rows, y);
    for (const auto &[first, last] : rows)
    {
        for (sint32 x = first; x <= last; ++x)
        {
            const CVector centre = CVector(float(x), float(y), 0) + toCentre;
            table.at(x, y) = {positions.at(centre), normals.at(centre).normalized()};
        }
        ++y;
    }
}

/// Of the samples of one texel that a triangle covers, the one nearest to its centre.
CPixelInfo pickCentralSample(CTexelTable &samples, sint32 x, sint32 y)
{
    const sint32 factor = samples.Side / TableSide;
    // With 4 samples a side the centre is 1.5, so sample (1, 1) has a squared distance of 0.5 and
    // (0, 0) one of 4.5. Of equally near samples the first in row order stays, because the
    // comparison is strict.
    const float centre = float(factor - 1) / 2;
    CPixelInfo best = CLodCharacterShapeBuild::EmptyPixel;
    float bestDistance = 0;
    for (sint32 row = 0; row < factor; ++row)
        for (sint32 column = 0; column < factor; ++column)
        {
            const CPixelInfo &sample = samples.at(x * factor + column, y * factor + row);
            const float distance = CVector(float(column) - centre, float(row) - centre, 0).squaredNorm();
            if (!isEmpty(sample) && (isEmpty(best) || distance < bestDistance))
            {
                best = sample;
                bestDistance = distance;
            }
        }
    return best;
}

/// The texel or, when it is empty, its first neighbour that is not: filtering reads one texel beyond the triangles.
CPixelInfo dilate(CTexelTable &table, sint32 x, sint32 y)
{
    CPixelInfo found = table.at(x, y);
    // The neighbourhood is cut off at the table's edges, not wrapped.
    for (sint32 row = std::max(y - 1, 0); row <= std::min(y + 1, TableSide - 1); ++row)
        for (sint32 column = std::max(x - 1, 0); column <= std::min(x + 1, TableSide - 1); ++column)
            if (isEmpty(found))
                found = table.at(column, row);
    return found;
}

// Writes to a new table, so texelAt sees only the source. If dilate() worked in place, a filled
// texel would fill the next one and the border would spread beyond one texel.
CTexelTable mapTable(CTexelTable &source, CPixelInfo (*texelAt)(CTexelTable &, sint32, sint32))
{
    CTexelTable result(TableSide);
    for (sint32 y = 0; y < TableSide; ++y)
        for (sint32 x = 0; x < TableSide; ++x)
            result.at(x, y) = texelAt(source, x, y);
    return result;
}

} // namespace

void CLodCharacterShapeBuild::CPixelInfo::serial(IStream &stream)
{
    stream.serial(Pos, Normal);
}

void CLodCharacterShapeBuild::checkMesh() const
{
    if (UVs.size() != Vertices.size() || Normals.size() != Vertices.size())
        throw KVMISC::Exception("The character LOD has not one UV and one normal for each vertex");
    if (TriangleIndices.size() % 3 != 0 || !allBelow(TriangleIndices, std::min(Vertices.size(), MaxVertices)))
        throw KVMISC::Exception("A triangle of the character LOD names no vertex");
}

// The root of textureOverSample is the number of samples per side of a texel: 16 gives 4 by 4, 10
// gives 3 by 3 and 0 gives one. A selection whose size is not the triangle count is ignored, and
// every triangle is drawn.
void CLodCharacterShapeBuild::compile(const std::vector<bool> &triangleSelection, uint32 textureOverSample)
{
    checkMesh();
    CTexelTable samples(TableSide * std::max(KVMISC::floorToInt(std::sqrt(float(textureOverSample))), 1));
    const size_t triangleCount = TriangleIndices.size() / 3;
    for (size_t triangle = 0; triangle < triangleCount; ++triangle)
        if (triangleSelection.size() != triangleCount || triangleSelection[triangle])
            rasterise(*this, &TriangleIndices[3 * triangle], samples);

    CTexelTable covered = mapTable(samples, pickCentralSample);
    _TextureInfo = mapTable(covered, dilate).Texels;
    _TextureInfoWidth = _TextureInfoHeight = TableSide;
}

void CLodCharacterShapeBuild::serial(IStream &stream)
{
    stream.serialMagicCheck(fourLetters("WYX_"));
    stream.serialMagicCheck(fourLetters("CLOD"));
    stream.serialMagicCheck(fourLetters("BULD"));
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(Vertices, SkinWeights, BoneNames, TriangleIndices);
    if (version >= 1)
        stream.serial(UVs, Normals, _TextureInfoWidth, _TextureInfoHeight, _TextureInfo);
    else
    {
        // Version 0 stores none of these. The defaults keep one UV and one normal for each vertex,
        // as checkMesh() demands, and an empty texel table.
        UVs.assign(Vertices.size(), {});
        Normals.assign(Vertices.size(), CVector::K);
        _TextureInfo = CTexelTable(TableSide).Texels;
        _TextureInfoWidth = _TextureInfoHeight = TableSide;
    }
    // Only the 16-bit limit is tested here; compile() and buildMesh() compare the indices with the
    // vertex count through checkMesh().
    stream.checkData(allBelow(TriangleIndices, MaxVertices), "a character LOD has an index above 65535");
    stream.checkData(_TextureInfo.size() == uint64{_TextureInfoWidth} * _TextureInfoHeight,
                     "the texel table of a character LOD disagrees with its size");
}

} // namespace KV3D
