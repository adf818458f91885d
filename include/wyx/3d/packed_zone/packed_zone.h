#pragma once

#include "wyx/3d/mesh/shape_triangles.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/stream/streamable.h"

#include <array>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CInstanceGroup;
class CMaterial;
class CTessFace;
class CVertexBuffer;
class IDriver;

/// A position inside a packed zone's grid.
struct CQuantizedVertex
{
    static constexpr uint16 MaxValue = 4095;

    uint16 X = 0;
    uint16 Y = 0;
    uint16 Z = 0;

    bool operator==(const CQuantizedVertex &) const = default;
    void serial(IStream &stream);
};

/// The triangles of a zone and of the shapes that stand on it, in little memory and sorted into square cells.
/// It is filled once, and may then be queried from any number of threads.
class CPackedZoneBase : public KVMISC::IStreamable, public CRefCount
{
public:
    KVMISC::CAxisBox Bounds;
    sint32 ZoneCoordX = 0;
    sint32 ZoneCoordY = 0;
    std::vector<CQuantizedVertex> Vertices;
    /// In cells.
    uint32 Width = 0;
    uint32 Height = 0;
    float CellSize = 0;
    CVector GridOrigin;
    /// Of the grid, along each axis; 0 for a z without extent.
    CVector InverseExtent;

    /// Draws the triangles of each cell under the volume, a triangle once for every such cell of its own. `corners` are
    /// a ring of four and then the four opposite, before `matrix`. `buffer` must hold positions.
    virtual void drawUnderVolume(CVertexBuffer &buffer, IDriver &driver, CMaterial &material, const CMatrix &matrix,
                                 uint32 trianglesPerBatch, std::span<const CVector, 8> corners) const = 0;

    /// The nearest hit in the first cell along the segment that has any. Appends the triangles tried to `tested`.
    virtual bool intersectSegment(const CVector &start, const CVector &end, CVector &hit,
                                  std::vector<KVMISC::CTriangle> *tested = nullptr,
                                  CVector *normal = nullptr) const = 0;

    /// Replaces `triangles` by those of the cells under the convex polygon, each once.
    virtual void selectTriangles(const KVMISC::CPolygon2D &polygon,
                                 std::vector<KVMISC::CTriangle> &triangles) const = 0;

protected:
    void updateQuantStep();
    CVector getPosition(uint32 vertex) const;
    /// The fields that end both stored forms.
    void serialGrid(IStream &stream);

    CVector QuantStep;
};

/// What the two widths of index share.
template <class Index>
class CPackedZone : public CPackedZoneBase
{
public:
    static constexpr Index EndMarker = std::numeric_limits<Index>::max();

    std::vector<std::array<Index, 3>> Triangles;
    /// The triangles of each cell that has any, in increasing order and ended by the marker.
    std::vector<Index> CellTriangleLists;
    /// Row by row: where a cell's list starts, or the marker.
    std::vector<Index> CellFirstEntry;

    KVMISC::CTriangle getTriangle(uint32 index) const;

    void drawUnderVolume(CVertexBuffer &buffer, IDriver &driver, CMaterial &material, const CMatrix &matrix,
                         uint32 trianglesPerBatch, std::span<const CVector, 8> corners) const override;
    bool intersectSegment(const CVector &start, const CVector &end, CVector &hit,
                          std::vector<KVMISC::CTriangle> *tested = nullptr, CVector *normal = nullptr) const override;
    void selectTriangles(const KVMISC::CPolygon2D &polygon, std::vector<KVMISC::CTriangle> &triangles) const override;

protected:
    /// Throws EInvalidDataStream for an index that leads outside its table.
    void finishReading(const IStream &stream);

private:
    std::span<const Index> getCellTriangles(size_t cell) const;
};

/// Stored bit-packed.
class CPackedZone16 final : public CPackedZone<uint16>
{
public:
    KVMISC_CLASS_NAME(CPackedZone16)

    void serial(IStream &stream) override;

private:
    friend class CPackedZone32;

    void serialVertices(IStream &stream);
    void serialTriangles(IStream &stream);
};

class CPackedZone32 final : public CPackedZone<uint32>
{
public:
    KVMISC_CLASS_NAME(CPackedZone32)

    /// Packs the leaves, and the instances that stand over them or over `zoneBox`. `shapes` goes by normalizeShapeName;
    /// instances of other shapes and null groups are skipped.
    void build(std::span<const CTessFace *const> leaves, float cellSize, std::span<const CInstanceGroup *const> groups,
               const std::map<std::string, CShapeTriangles> &shapes, const KVMISC::CAxisBox &zoneBox, sint32 zoneX,
               sint32 zoneY);

    /// Null when the zone is too large for 16-bit indices.
    CCountedPtr<CPackedZone16> makeCompact16() const;

    void serial(IStream &stream) override;

private:
    /// A list of indices for each cell.
    using TCellLists = std::vector<std::vector<uint32>>;

    uint32 insertVertex(const CVector &position, TCellLists &cellVertices);
    void insertTriangle(const KVMISC::CTriangle &triangle, TCellLists &cellVertices, TCellLists &cellTriangles);
    void packTriangles(const std::vector<KVMISC::CTriangle> &triangles);
};

} // namespace KV3D
