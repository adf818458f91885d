#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/axis_box.h"

#include <vector>

namespace KV3D
{

class CIndexBuffer;
class CMaterial;
class CShadowMap;
class CShadowProjector;
class CSweepQuery;
class CVertexBuffer;
class IDriver;

/// What a mesh needs to receive one caster's shadow.
struct CShadowContext
{
    IDriver &Driver;
    const CShadowMap &ShadowMap;
    CVector CasterPos;
    /// Around the shadow's volume.
    KVMISC::CAxisBox WorldBox;
    const CShadowProjector &Projector;
    CMaterial &Material;
    /// Scratch, refilled by each mesh.
    CIndexBuffer &IndexBuffer;
};

/// A fixed copy of a mesh's triangles, at which the camera stops and on which shadows fall.
/// Queries change it, so one thread uses it at a time.
class CVisualCollisionMesh : public CRefCount
{
public:
    /// Numbered boxes sorted once into a square grid over the x-y plane. Use: create, add for each, compile, select.
    class CStaticGrid
    {
    public:
        /// `nbQuads` cells a side, a power of two. What lies beyond `box` falls into the border cells.
        void create(uint32 nbQuads, uint32 elementCount, const KVMISC::CAxisBox &box);
        void add(uint16 element, const KVMISC::CAxisBox &box);
        void compile();

        /// Writes the candidates, each once, at the front of `selection` and returns how many. Never shrinks it.
        uint32 select(const KVMISC::CAxisBox &box, std::vector<uint16> &selection);

    private:
        struct CCell
        {
            uint32 Start = 0;
            uint32 Count = 0;
        };

        /// The upper bounds are excluded.
        struct CRange
        {
            uint32 X0 = 0;
            uint32 Y0 = 0;
            uint32 X1 = 0;
            uint32 Y1 = 0;
        };

        CRange getRange(const KVMISC::CAxisBox &box) const;
        template <class Visit>
        void forEachCell(const CRange &range, Visit visit);

        uint32 _Shift = 0;
        uint32 _Size = 0;
        CVector _Origin;
        CVector _InvCellSize;
        std::vector<CCell> _Cells;
        std::vector<uint16> _GridData;
        std::vector<CRange> _EltBuild;
        uint32 _GridDataSize = 0;
        uint32 _QueryId = 0;
        /// The last selection that returned each element.
        std::vector<uint32> _EltQueryId;
    };

    /// `vertexBuffer` holds the same vertices and is observed, to draw shadows with. False for a mesh that is empty,
    /// has more than 65535 vertices or triangles, or names a vertex that it lacks.
    bool build(const std::vector<CVector> &vertices, const std::vector<uint32> &triangles, CVertexBuffer &vertexBuffer);

    /// The fraction of a world-space query that is free.
    float getCameraCollision(const CMatrix &worldMatrix, const CSweepQuery &query);
    KVMISC::CAxisBox computeWorldBBox(const CMatrix &worldMatrix) const;
    void receiveShadowMap(const CMatrix &worldMatrix, const CShadowContext &context);

private:
    const CVector &getCorner(uint32 triangle, uint32 corner) const
    {
        return _Vertices[_Triangles[3 * triangle + corner]];
    }
    uint32 listShadowedTriangles(const CMatrix &worldMatrix, const CShadowContext &context);

    std::vector<CVector> _Vertices;
    std::vector<uint16> _Triangles;
    CStaticGrid _StaticGrid;
    CWeakRefPtr<CVertexBuffer> _VertexBuffer;
};

} // namespace KV3D
