/*
 * Draws the stored triangles under a shadow, or hands them out cut to the shadow's volume. Both
 * ways first select triangles in the grid, by box or by polygon, and then keep in _Kept those that
 * the clipper cannot rule out. Drawing copies them in batches to the vertex and index buffers; the
 * cutting path runs each through all clip planes and returns a list of coloured triangles. Clip
 * codes, buffer indices and normals are scratch values in the shared vertices, so each step resets
 * its own before use.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/shadow/shadow_clipper.h"
#include "wyx/3d/shadow/shadow_poly_receiver.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

namespace
{

/// A triangle as it is cut by plane after plane. The u of each corner carries its opacity.
class CFadedPolygon
{
public:
    void addCorner(const CVector &position, float opacity)
    {
        _Positions[_Count] = position;
        _Opacities[_Count++] = {opacity, 0};
    }

    void clip(const CPlane &plane)
    {
        // The cut reads one polygon while writing another, so it needs a copy of the corners.
        const CFadedPolygon in = *this;
        // Opacities are cut along with the positions: an edge from 1 to 0 cut in the middle gets a
        // corner of 0.5, which becomes an alpha of 127.
        _Count = plane.clipPolygonBack(in._Positions.data(), in._Opacities.data(), _Positions.data(), _Opacities.data(),
                                       in._Count);
        kvassertAs(_Count <= MaxCorners, "numVerts <= (sint) corner1.size()");
        _Count = std::min(_Count, MaxCorners);
    }

    /// Leaves out the triangles that are wholly transparent. Without `faded` all are opaque.
    void appendFan(const CVector &offset, bool faded, std::vector<CShadowVertex> &result) const
    {
        const auto vertex = [&](uint32 corner)
        {
            const uint8 alpha = faded ? static_cast<uint8>(std::clamp(_Opacities[corner].u, 0.f, 1.f) * 255) : 255;
            return CShadowVertex{_Positions[corner] + offset, CRGBA(255, 255, 255, alpha)};
        };
        // Five corners give the triangles 0 1 2, 0 2 3 and 0 3 4. Adding to i rather than
        // subtracting from the unsigned count makes a polygon with fewer than three corners give
        // none.
        for (uint32 i = 0; i + 2 < _Count; ++i)
        {
            const std::array triangle{vertex(0), vertex(i + 1), vertex(i + 2)};
            if (std::ranges::any_of(triangle, [](const CShadowVertex &corner) { return corner.Color.A != 0; }))
                result.insert(result.end(), triangle.begin(), triangle.end());
        }
    }

private:
    // Cutting a convex polygon by a plane adds at most one corner.
    static constexpr uint32 MaxCorners = 3 + CShadowClipper::MaxPlanes;

    // Twice the room, since rounding can make a sliver slightly concave.
    std::array<CVector, 2 * MaxCorners> _Positions;
    std::array<CUV, 2 * MaxCorners> _Opacities;
    uint32 _Count = 0;
};

} // namespace

void CShadowPolyReceiver::render(IDriver *driver, CMaterial &material, const CShadowMap *map, const CVector &casterPos,
                                 const CVector &offset)
{
    const KVMISC::CAxisBox box = map->getWorldBox(casterPos);
    _TriangleGrid.select(box.getMin(), box.getMax());
    renderSelection(*driver, material, *map, casterPos, offset);
}

void CShadowPolyReceiver::renderWithPolyClip(IDriver *driver, CMaterial &material, const CShadowMap *map,
                                             const CVector &casterPos, const CVector &offset,
                                             const KVMISC::CPolygon2D &polygon)
{
    selectPolygon(polygon);
    renderSelection(*driver, material, *map, casterPos, offset);
}

void CShadowPolyReceiver::selectPolygon(const KVMISC::CPolygon2D &polygon)
{
    _TriangleGrid.buildSelectionShape(_SelectionShape, polygon);
    _TriangleGrid.selectCells(_SelectionShape);
}

void CShadowPolyReceiver::keepSelectionInside(const CShadowClipper &clipper)
{
    // Codes from an earlier shadow would be wrong for this clipper. All are reset before the first
    // test, since triangles share vertices and a later reset would wipe codes already worked out.
    for (const CTriangleId &triangle : _TriangleGrid)
        for (const uint32 id : triangle)
            _Vertices[id].ClipCode = 0;

    const auto outside = [&](uint32 id) { return clipper.getOutsideBits(_Vertices[id].Pos, _Vertices[id].ClipCode); };
    _Kept.clear();
    // Drops a triangle only if all its corners are outside the same plane. Codes 1, 3 and 5 share
    // bit 1 and are dropped; 1, 2 and 4 share none and are kept, though such a triangle may still
    // miss the volume.
    for (const CTriangleId &triangle : _TriangleGrid)
        if ((outside(triangle[0]) & outside(triangle[1]) & outside(triangle[2])) == 0)
            _Kept.push_back(triangle);
}

void CShadowPolyReceiver::renderSelection(IDriver &driver, CMaterial &material, const CShadowMap &map,
                                          const CVector &casterPos, const CVector &offset)
{
    // So few that even triangles with no vertex in common fit 16-bit indices.
    constexpr size_t maxBatchSize = NotWritten / 3;

    // The clipper works on the stored positions, without the offset, which is added only to what
    // is written out.
    keepSelectionInside(CShadowClipper(map, casterPos, CMatrix::Identity));
    for (std::span<const CTriangleId> remaining = _Kept; !remaining.empty();)
    {
        // A full batch has at most NotWritten corners, numbered from 0, so no vertex is ever given
        // the marker itself as its index.
        const auto batch = remaining.first(std::min(remaining.size(), maxBatchSize));
        remaining = remaining.subspan(batch.size());

        fillBatch(batch, offset);
        driver.activeVertexBuffer(_VB);
        driver.setIndexBuffer(_IB);
        driver.drawIndexedTriangles(material, 0, static_cast<uint32>(batch.size()));
    }
}

void CShadowPolyReceiver::fillBatch(std::span<const CTriangleId> triangles, const CVector &offset)
{
    // Each batch fills the buffer from the start, so indices given in the batch before no longer
    // hold.
    for (const CTriangleId &triangle : triangles)
        for (const uint32 id : triangle)
            _Vertices[id].VBIndex = NotWritten;

    const auto indexCount = static_cast<uint32>(3 * triangles.size());
    // An upper bound: no more vertices than corners, and no more than are stored. Two triangles
    // over four stored vertices ask for 4, not 6.
    _VB.setNumVertices(std::min(indexCount, static_cast<uint32>(_Vertices.size())));
    _IB.setNumIndexes(indexCount);
    // Both accessors end with this method, before the caller passes the buffers to the driver.
    CVertexBufferReadWrite vertices(_VB);
    CIndexBufferReadWrite indexes(_IB);

    uint16 written = 0;
    uint32 position = 0;
    for (const CTriangleId &triangle : triangles)
        for (const uint32 id : triangle)
        {
            CVertex &vertex = _Vertices[id];
            // The first triangle to meet a vertex writes it, and later ones only repeat its index.
            if (vertex.VBIndex == NotWritten)
            {
                vertex.VBIndex = written++;
                vertices.setVertexCoord(vertex.VBIndex, vertex.Pos + offset);
            }
            indexes.setIndex(position++, vertex.VBIndex);
        }
}

void CShadowPolyReceiver::sumKeptNormals()
{
    for (const CTriangleId &triangle : _Kept)
        for (const uint32 id : triangle)
            _Vertices[id].NormalZ = 0;

    for (const CTriangleId &triangle : _Kept)
    {
        const CVector &first = _Vertices[triangle[0]].Pos;
        const CVector normal = (_Vertices[triangle[1]].Pos - first).cross(_Vertices[triangle[2]].Pos - first);
        // Normalised first, so a large triangle weighs no more than a small one. A vertex between
        // a floor (1) and a wall (0) sums to 1, one between a floor and a ceiling (-1) to 0.
        const float z = normal.normalized().z;
        for (const uint32 id : triangle)
            _Vertices[id].NormalZ += z;
    }
}

// Replaces the contents of `result` with three vertices per triangle. Only kept triangles add to
// the normals, so the fade at a vertex depends on what this shadow selects.
void CShadowPolyReceiver::computeClippedTrisWithPolyClip(const CShadowMap *map, const CVector &casterPos,
                                                         const CVector &offset, const KVMISC::CPolygon2D &polygon,
                                                         std::vector<CShadowVertex> &result, bool fadeByNormal)
{
    const CShadowClipper clipper(*map, casterPos, CMatrix::Identity);
    selectPolygon(polygon);
    keepSelectionInside(clipper);
    if (fadeByNormal)
        sumKeptNormals();

    result.clear();
    for (const CTriangleId &triangle : _Kept)
    {
        CFadedPolygon clipped;
        // A sum of 0 still counts as opaque. Without `fadeByNormal` the sums may be left from an
        // earlier call, which does no harm, as appendFan then ignores the opacities.
        for (const uint32 id : triangle)
            clipped.addCorner(_Vertices[id].Pos, _Vertices[id].NormalZ >= 0 ? 1 : 0);
        for (const CPlane &plane : clipper.getPlanes())
            clipped.clip(plane);
        clipped.appendFan(offset, fadeByNormal, result);
    }
}

} // namespace KV3D
