/*
 * Answers questions about a packed zone through its grid: where a segment hits, which triangles
 * lie near a polygon, and what to draw under a volume. Each query turns its shape into cell units,
 * visits the cells it covers and reads their triangle lists, restoring positions from quantised
 * vertices. The queries follow stored indices without checks of their own, so finishReading has to
 * check loaded data first. An empty CellFirstEntry means there is no grid, and the queries return
 * early.
 */
#include "cell_raster.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/packed_zone/packed_zone.h"
#include "wyx/misc/math/grid_stepper.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <optional>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// Corners 0 to 3 form one face and 4 to 7 the opposite one, with corner i joined to i + 4. Only x
// and y are kept after the transform, and the union of the six faces covers the volume as seen
// from above.
CCellRaster rasteriseVolume(std::span<const CVector, 8> corners, const CMatrix &matrix, const CPackedZoneBase &zone)
{
    constexpr uint32 Faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {4, 5, 6, 7}, {0, 4, 7, 3}, {0, 1, 5, 4}, {3, 7, 6, 2}};
    CCellRaster raster;
    for (const auto &face : Faces)
    {
        CPolygon2D polygon;
        for (const uint32 corner : face)
        {
            const CVector point = matrix.mulPoint(corners[corner]);
            polygon.Vertices.push_back(toCellUnits(point.x, point.y, zone.GridOrigin, zone.CellSize));
        }
        raster = computeRastersUnion(raster, CCellRaster(polygon, zone.Height));
    }
    return raster;
}

// The buffer must have room for three vertices per triangle. The polygon mode stays Filled
// afterwards; drawUnderVolume puts the caller's mode back.
void drawBatch(std::span<const CTriangle> triangles, CVertexBuffer &buffer, IDriver &driver, CMaterial &material)
{
    {
        CVertexBufferReadWrite vertices(buffer);
        uint32 index = 0;
        for (const CTriangle &triangle : triangles)
            for (const CVector &corner : {triangle.V0, triangle.V1, triangle.V2})
                vertices.setVertexCoord(index++, corner);
    }
    driver.setPolygonMode(IDriver::Filled);
    driver.activeVertexBuffer(buffer);
    driver.drawTriangles(material, 0, static_cast<uint32>(triangles.size()));
}

/// The fraction of the segment, in cell units from `from` along `direction`, at which it first lies over the grid;
/// nothing when it never does. Walking from there, a segment that begins far outside costs no more than one that begins
/// at the edge, however small the cells.
std::optional<float> findGridEntry(const CVec2 &from, const CVec2 &direction, uint32 width, uint32 height)
{
    float enter = 0;
    float leave = 1;
    // Narrows the range from enter to leave to the part inside the grid on one axis. With start
    // -4, step 10 and size 8, the borders lie at 0.4 and 1.2, so enter becomes 0.4 and leave stays
    // 1.
    const auto clip = [&](float start, float step, float size)
    {
        // Without movement on this axis there is nothing to divide by: the whole segment is within
        // the borders or none of it is.
        if (step == 0)
            return start >= 0 && start <= size;
        const float first = -start / step;
        const float second = (size - start) / step;
        enter = std::max(enter, std::min(first, second));
        leave = std::min(leave, std::max(first, second));
        return enter <= leave;
    };
    if (!clip(from.x, direction.x, static_cast<float>(width)) || !clip(from.y, direction.y, static_cast<float>(height)))
        return std::nullopt;
    return enter;
}

/// No cell that the walk reaches after this one, which is outside the grid, can be in it.
bool hasLeftGrid(sint32 x, sint32 y, const CVec2 &direction, uint32 width, uint32 height)
{
    // From cell -1, a positive step may still lead into the grid, while a zero or negative one
    // cannot.
    const auto beyond = [](sint32 cell, float step, uint32 size)
    { return (cell < 0 && !(step > 0)) || (cell >= sint64{size} && !(step < 0)); };
    return beyond(x, direction.x, width) || beyond(y, direction.y, height);
}

} // namespace

// Must run again whenever InverseExtent changes. A flat axis has an inverse of 0 and gets a step
// of 0, so its positions all fall on the origin.
void CPackedZoneBase::updateQuantStep()
{
    const auto getStep = [](float inverse) { return inverse != 0 ? 1 / (inverse * CQuantizedVertex::MaxValue) : 0; };
    QuantStep = {getStep(InverseExtent.x), getStep(InverseExtent.y), getStep(InverseExtent.z)};
}

// Since quantize truncates, a restored position can lie up to about one step below the original on
// each axis.
CVector CPackedZoneBase::getPosition(uint32 vertex) const
{
    const auto [x, y, z] = Vertices[vertex];
    return GridOrigin + CVector(x * QuantStep.x, y * QuantStep.y, z * QuantStep.z);
}

template <class Index>
CTriangle CPackedZone<Index>::getTriangle(uint32 index) const
{
    const auto [first, second, third] = Triangles[index];
    return {getPosition(first), getPosition(second), getPosition(third)};
}

// The span points into CellTriangleLists, so it lasts only as long as that list is unchanged. It
// stops before the next EndMarker.
template <class Index>
std::span<const Index> CPackedZone<Index>::getCellTriangles(size_t cell) const
{
    if (CellFirstEntry[cell] == EndMarker)
        return {};
    const auto first = CellTriangleLists.begin() + CellFirstEntry[cell];
    return {first, std::find(first, CellTriangleLists.end(), EndMarker)};
}

template <class Index>
void CPackedZone<Index>::finishReading(const IStream &stream)
{
    const auto allBelow = [](const std::vector<Index> &indices, size_t limit)
    { return std::ranges::all_of(indices, [&](Index index) { return index < limit || index == EndMarker; }); };

    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and match an empty list.
    stream.checkData(CellFirstEntry.size() == uint64{Width} * Height, "the cells do not fill the grid");
    stream.checkData(CellFirstEntry.empty() || CellSize > 0, "the cells have no size");
    stream.checkData(allBelow(CellFirstEntry, CellTriangleLists.size()), "a cell's list does not exist");
    stream.checkData(allBelow(CellTriangleLists, Triangles.size()), "a cell's triangle does not exist");
    // Unlike the cell lists, triangles have no end marker, so each vertex index must be a real
    // one.
    for (const auto &triangle : Triangles)
        stream.checkData(std::ranges::max(triangle) < Vertices.size(), "a triangle's vertex does not exist");
    updateQuantStep();
}

// Walks the cells along the segment and stops after the first one with a hit, keeping the hit
// nearest to start among that cell's triangles. Without a hit, hit and normal stay untouched. The
// tested list receives each triangle tried, again for each visited cell that lists it.
template <class Index>
bool CPackedZone<Index>::intersectSegment(const CVector &start, const CVector &end, CVector &hit,
                                          std::vector<CTriangle> *tested, CVector *normal) const
{
    if (CellFirstEntry.empty())
        return false;
    const CVec2 from = toCellUnits(start.x, start.y, Bounds.getMin(), CellSize);
    // Taking start as the origin makes this the segment's vector, not a position in the grid.
    const CVec2 direction = toCellUnits(end.x, end.y, start, CellSize);
    const std::optional<float> entry = findGridEntry(from, direction, Width, Height);
    if (!entry)
        return false;

    constexpr float NoHit = std::numeric_limits<float>::max();
    float nearest = NoHit;
    sint32 x = 0;
    sint32 y = 0;
    CGridStepper::startCell(*entry > 0 ? from + direction * *entry : from, x, y);
    // Very far from tiny cells the point of entry is rounded by more cells than the grid has, up to billions of them:
    // no start is exact then, and one beside the grid keeps the walk short. Nearer, the point lies on the grid anyway.
    x = static_cast<sint32>(std::clamp<sint64>(x, -1, Width));
    y = static_cast<sint32>(std::clamp<sint64>(y, -1, Height));
    do
    {
        // The cast turns a negative cell into a huge number, so one comparison covers both sides.
        if (static_cast<uint32>(x) >= Width || static_cast<uint32>(y) >= Height)
        {
            if (hasLeftGrid(x, y, direction, Width, Height))
                break;
            // In a do loop this jumps to the condition, so nextCell still moves the walk on.
            continue;
        }
        for (const Index index : getCellTriangles(size_t{Width} * y + x))
        {
            const CTriangle triangle = getTriangle(index);
            if (tested)
                tested->push_back(triangle);

            CPlane plane;
            plane.make(triangle.V0, triangle.V1, triangle.V2);
            CVector point;
            if (!triangle.intersect(start, end, point, plane) || !((point - start).norm() < nearest))
                continue;
            nearest = (point - start).norm();
            hit = point;
            if (normal)
                *normal = plane.getNormal().normalized();
        }
    } while (nearest == NoHit && CGridStepper::nextCell(from, direction, x, y));
    return nearest != NoHit;
}

// Chooses by cells: a triangle is returned when it shares a covered cell with the polygon, even if
// the two do not meet.
template <class Index>
void CPackedZone<Index>::selectTriangles(const CPolygon2D &polygon, std::vector<CTriangle> &triangles) const
{
    triangles.clear();
    if (CellFirstEntry.empty())
        return;
    CPolygon2D inCells = polygon;
    for (CVec2 &vertex : inCells.Vertices)
        vertex = toCellUnits(vertex.x, vertex.y, Bounds.getMin(), CellSize);

    // A triangle is listed in each cell it covers; the marks let it through once.
    std::vector<bool> selected(Triangles.size());
    const auto selectCell = [&](size_t cell)
    {
        for (const Index index : getCellTriangles(cell))
        {
            if (!selected[index])
                triangles.push_back(getTriangle(index));
            selected[index] = true;
        }
    };
    CCellRaster(inCells, Height).forEachCell(Width, Height, selectCell);
}

template <class Index>
void CPackedZone<Index>::drawUnderVolume(CVertexBuffer &buffer, IDriver &driver, CMaterial &material,
                                         const CMatrix &matrix, uint32 trianglesPerBatch,
                                         std::span<const CVector, 8> corners) const
{
    // A batch size of 0 would keep the loop below from advancing.
    if (Triangles.empty() || CellFirstEntry.empty() || trianglesPerBatch == 0)
        return;
    std::vector<CTriangle> triangles;
    const auto addCell = [&](size_t cell)
    {
        for (const Index index : getCellTriangles(cell))
            triangles.push_back(getTriangle(index));
    };
    rasteriseVolume(corners, matrix, *this).forEachCell(Width, Height, addCell);

    const IDriver::TPolygonMode callersMode = driver.getPolygonMode();
    buffer.setNumVertices(3 * trianglesPerBatch);
    // With batches of 100, 250 triangles are drawn as 100, 100 and 50, all through the same buffer
    // of 300 vertices.
    for (size_t first = 0; first < triangles.size(); first += trianglesPerBatch)
    {
        const size_t count = std::min<size_t>(trianglesPerBatch, triangles.size() - first);
        drawBatch(std::span(triangles).subspan(first, count), buffer, driver, material);
    }
    driver.setPolygonMode(callersMode);
}

// The member templates are defined in this source file, so an index type used elsewhere has to be
// instantiated here.
template class CPackedZone<uint16>;
template class CPackedZone<uint32>;

} // namespace KV3D
