/*
 * Packs tessellated faces and the triangles of placed shapes into a grid of square cells with
 * quantised vertices. build gathers the triangles and derives the grid from their box, then
 * packTriangles fills the cells through insertTriangle and insertVertex. The grid fields have to
 * be set before any triangle is packed, since both inserts read them. makeCompact16 copies a
 * finished zone to 16-bit indices where they suffice.
 */
#include "cell_raster.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/packed_zone/packed_zone.h"
#include "wyx/3d/tessellation/tess_face.h"
#include "wyx/misc/log/debug.h"

#include <cmath>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// The triangles to pack, and the box around them.
struct CZoneSoup
{
    std::vector<CTriangle> Triangles;
    CAxisBox Box;

    // Needs at least one leaf, as the box starts from the first one's vertex.
    explicit CZoneSoup(std::span<const CTessFace *const> leaves)
    {
        Box.setCenter(leaves.front()->VBase->EndPos);
        for (const CTessFace *leaf : leaves)
        {
            Triangles.emplace_back(leaf->VBase->EndPos, leaf->VLeft->EndPos, leaf->VRight->EndPos);
            for (const CTessVertex *vertex : {leaf->VBase, leaf->VLeft, leaf->VRight})
                Box.extend(vertex->EndPos);
        }
    }

    // The area is kept apart from Box, which grows here: an instance that sticks out does not draw
    // in further ones, and the order of the groups does not change which are taken.
    void addInstancesOver(const CAxisBox &area, const CInstanceGroup &group,
                          const std::map<std::string, CShapeTriangles> &shapes)
    {
        for (uint32 index = 0; index < group.getNumInstance(); ++index)
        {
            const std::string name = normalizeShapeName(group.getInstance(index).ShapeName);
            const auto shape = shapes.find(name);
            if (shape == shapes.end() || name.ends_with(".vesk_prim"))
                continue;

            CMatrix matrix;
            group.getInstanceMatrix(index, matrix);
            const CAxisBox box = CAxisBox::transformAxisBox(matrix, shape->second.Box);
            // Height plays no part. Touching counts on the lower edge only: for an area from 0 to
            // 10, a box ending at 0 is taken and one starting at 10 is not.
            if (area.getMax().x > box.getMin().x && area.getMax().y > box.getMin().y &&
                area.getMin().x <= box.getMax().x && area.getMin().y <= box.getMax().y)
            {
                Box.extend(box.getMin());
                Box.extend(box.getMax());
                for (const CTriangle &triangle : shape->second.Triangles)
                    triangle.applyMatrix(matrix, Triangles.emplace_back());
            }
        }
    }
};

/// Truncates into 0 to `limit`.
uint32 toSteps(float value, uint32 limit)
{
    // Limiting before the cast keeps it in range: with a limit of 10, 12.5 gives 10, 3.7 gives 3,
    // and a negative value or NaN gives 0.
    return value > 0 ? static_cast<uint32>(std::min(value, float(limit))) : 0;
}

uint16 quantize(float fraction)
{
    return static_cast<uint16>(toSteps(fraction * CQuantizedVertex::MaxValue, CQuantizedVertex::MaxValue));
}

} // namespace

// Empties the zone first, so an early return for missing leaves, a bad cell size or a box without
// area leaves a zone without cells.
void CPackedZone32::build(std::span<const CTessFace *const> leaves, float cellSize,
                          std::span<const CInstanceGroup *const> groups,
                          const std::map<std::string, CShapeTriangles> &shapes, const CAxisBox &zoneBox, sint32 zoneX,
                          sint32 zoneY)
{
    kvassert(cellSize > 0);
    Vertices.clear();
    Triangles.clear();
    CellTriangleLists.clear();
    CellFirstEntry.clear();
    Width = Height = 0;
    if (leaves.empty() || !(cellSize > 0))
        return;

    CZoneSoup soup(leaves);
    // The zone box widens only the search for instances, not the final bounds.
    const CAxisBox area = CAxisBox::computeAxisBoxUnion(soup.Box, zoneBox);
    for (const CInstanceGroup *group : groups)
        if (group)
            soup.addInstancesOver(area, *group, shapes);
    Bounds = soup.Box;

    const CVector extent = Bounds.getMax() - Bounds.getMin();
    if (!(extent.x > 0 && extent.y > 0))
        return;
    Width = static_cast<uint32>(std::ceil(extent.x / cellSize));
    Height = static_cast<uint32>(std::ceil(extent.y / cellSize));
    CellSize = cellSize;
    GridOrigin = Bounds.getMin();
    // Scaled to whole cells, not to the bounds: an extent of 10 with cells of 4 gives 3 cells, so
    // x is divided by 12. A flat zone gets 0 for z, and all its heights quantise to 0.
    InverseExtent = {1 / (float(Width) * cellSize), 1 / (float(Height) * cellSize), extent.z != 0 ? 1 / extent.z : 0};
    ZoneCoordX = zoneX;
    ZoneCoordY = zoneY;
    updateQuantStep();
    packTriangles(soup.Triangles);
}

void CPackedZone32::packTriangles(const std::vector<CTriangle> &triangles)
{
    TCellLists cellVertices(size_t{Width} * Height);
    TCellLists cellTriangles(cellVertices.size());
    for (const CTriangle &triangle : triangles)
        insertTriangle(triangle, cellVertices, cellTriangles);

    // The lists (4, 7), (), (7) become 4, 7, end, 7, end, with the first entries 0, end, 3.
    for (const std::vector<uint32> &list : cellTriangles)
    {
        CellFirstEntry.push_back(list.empty() ? EndMarker : static_cast<uint32>(CellTriangleLists.size()));
        CellTriangleLists.insert(CellTriangleLists.end(), list.begin(), list.end());
        if (!list.empty())
            CellTriangleLists.push_back(EndMarker);
    }
}

// Looks for an equal quantised vertex only among those of the same cell, which keeps the search
// short.
uint32 CPackedZone32::insertVertex(const CVector &position, TCellLists &cellVertices)
{
    const CVector offset = position - GridOrigin;
    const CVector fraction(InverseExtent.x * offset.x, InverseExtent.y * offset.y, InverseExtent.z * offset.z);
    const CQuantizedVertex vertex{quantize(fraction.x), quantize(fraction.y), quantize(fraction.z)};

    // A vertex on the grid's far border would come out one past the last row or column, so it is
    // held in the last one.
    const size_t row = toSteps(float(Height) * fraction.y, Height - 1);
    std::vector<uint32> &known = cellVertices[row * Width + toSteps(float(Width) * fraction.x, Width - 1)];
    for (const uint32 index : known)
        if (Vertices[index] == vertex)
            return index;
    known.push_back(static_cast<uint32>(Vertices.size()));
    Vertices.push_back(vertex);
    return known.back();
}

void CPackedZone32::insertTriangle(const CTriangle &triangle, TCellLists &cellVertices, TCellLists &cellTriangles)
{
    const std::array indices{insertVertex(triangle.V0, cellVertices), insertVertex(triangle.V1, cellVertices),
                             insertVertex(triangle.V2, cellVertices)};
    CPolygon2D outline;
    for (const CVector &corner : {triangle.V0, triangle.V1, triangle.V2})
        outline.Vertices.push_back(toCellUnits(corner.x, corner.y, GridOrigin, CellSize));

    const CCellRaster raster(outline);
    if (raster.Rows.empty())
        return;
    // The triangle's number is the current size, so it must be appended only after the cells have
    // been given that number.
    raster.forEachCell(Width, Height,
                       [&](size_t cell) { cellTriangles[cell].push_back(static_cast<uint32>(Triangles.size())); });
    Triangles.push_back(indices);
}

// Returns null when the zone is too large for 16 bits. Indices stay below the counts, so within
// these limits none can be mistaken for the end marker.
CCountedPtr<CPackedZone16> CPackedZone32::makeCompact16() const
{
    constexpr size_t Limit = CPackedZone16::EndMarker;
    if (Vertices.size() > Limit || Triangles.size() >= Limit || CellTriangleLists.size() >= Limit ||
        std::max(Width, Height) > Limit)
    {
        return nullptr;
    }

    const CCountedPtr<CPackedZone16> compact = new CPackedZone16;
    // The assignment copies only the base part; the index lists follow, converted to the narrower
    // type.
    static_cast<CPackedZoneBase &>(*compact) = *this;
    for (const auto &[first, second, third] : Triangles)
        compact->Triangles.push_back({uint16(first), uint16(second), uint16(third)});
    // Narrowing turns one end marker into the other.
    compact->CellTriangleLists.assign(CellTriangleLists.begin(), CellTriangleLists.end());
    compact->CellFirstEntry.assign(CellFirstEntry.begin(), CellFirstEntry.end());
    return compact;
}

} // namespace KV3D
