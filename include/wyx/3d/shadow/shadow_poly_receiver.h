#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/triangle.h"

#include <array>
#include <map>
#include <span>
#include <vector>

namespace KVMISC
{
class CPolygon2D;
}

namespace KV3D
{

class CMaterial;
class CShadowClipper;
class CShadowMap;
class IDriver;

struct CShadowVertex
{
    CVector Pos;
    CRGBA Color;
};

/// A changing soup of world-space triangles on which shadows are drawn and at which the camera stops.
class CShadowPolyReceiver
{
public:
    enum TCameraQuery
    {
        Segment,
        Cylinder,
        Cone
    };

    /// `cellCount` cells a side, a power of two.
    explicit CShadowPolyReceiver(uint32 cellCount = 32, float cellSize = 4);
    CShadowPolyReceiver(const CShadowPolyReceiver &) = delete;
    CShadowPolyReceiver &operator=(const CShadowPolyReceiver &) = delete;

    /// The identifier is reused once the triangle is removed. A corner that is not finite is reported, and shares its
    /// vertex with no other triangle.
    uint32 addTriangle(const KVMISC::CTriangle &triangle);
    void removeTriangle(uint32 id);

    /// Draws, whole and moved by `offset`, the triangles that may reach into the shadow's volume.
    void render(IDriver *driver, CMaterial &material, const CShadowMap *map, const CVector &casterPos,
                const CVector &offset);
    /// The same among the triangles near a convex polygon of the x-y plane.
    void renderWithPolyClip(IDriver *driver, CMaterial &material, const CShadowMap *map, const CVector &casterPos,
                            const CVector &offset, const KVMISC::CPolygon2D &polygon);
    /// Replaces `result` by those triangles cut to the volume. With `fadeByNormal`, ground that faces down is
    /// transparent.
    void computeClippedTrisWithPolyClip(const CShadowMap *map, const CVector &casterPos, const CVector &offset,
                                        const KVMISC::CPolygon2D &polygon, std::vector<CShadowVertex> &result,
                                        bool fadeByNormal);

    /// The fraction of the way from `start` to `end` that is free.
    float getCameraCollision(const CVector &start, const CVector &end, TCameraQuery kind, float radius);

private:
    static constexpr uint16 NotWritten = 0xFFFF;

    struct CVertex
    {
        CVector Pos;
        uint32 RefCount = 0;
        // Valid during one pass.
        uint8 ClipCode = 0;
        uint16 VBIndex = NotWritten;
        float NormalZ = 0;
    };

    using CTriangleId = std::array<uint32, 3>;

    uint32 allocateVertex(const CVector &v);
    void releaseVertex(uint32 id);
    void incVertexRefCount(uint32 id);

    void selectPolygon(const KVMISC::CPolygon2D &polygon);
    void keepSelectionInside(const CShadowClipper &clipper);
    void renderSelection(IDriver &driver, CMaterial &material, const CShadowMap &map, const CVector &casterPos,
                         const CVector &offset);
    void fillBatch(std::span<const CTriangleId> triangles, const CVector &offset);
    void sumKeptNormals();

    std::vector<CVertex> _Vertices;
    std::vector<uint32> _FreeVertices;
    std::map<CVector, uint32> _VertexMap;
    CQuadGrid<CTriangleId> _TriangleGrid;
    /// The grid's end for an identifier that is free.
    std::vector<CQuadGrid<CTriangleId>::CNodeIterator> _Triangles;
    std::vector<uint32> _FreeTriangles;
    CVertexBuffer _VB{"CShadowPolyReceiver"};
    CIndexBuffer _IB{"CShadowPolyReceiver"};
    CQuadGridBase::TSelectionShape _SelectionShape;
    /// The selected triangles that the current pass keeps.
    std::vector<CTriangleId> _Kept;
};

} // namespace KV3D
