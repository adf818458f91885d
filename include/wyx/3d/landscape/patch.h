#pragma once

#include "wyx/3d/landscape/patch_record.h"
#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/3d/landscape/patch_uv_locator.h"
#include "wyx/3d/tessellation/tess_vertex.h"
#include "wyx/misc/math/axis_box.h"

#include <utility>
#include <vector>

namespace KV3D
{

class CLandscape;
class CTessFace;
struct CPointLightInfluence;

/// A patch of a zone. Compiling it into a landscape adds to its record a surface, binds to its neighbours and two
/// trees of faces; everything declared here needs a compiled patch.
///
/// The const operations write nothing, so threads may share a landscape that nobody changes, once the tile bank has
/// loaded its displacement maps.
class CPatch : public CPatchRecord
{
public:
    /// Null unless compiled.
    CZone *Zone = nullptr;
    uint16 PatchId = 0;
    bool ExcludeFromRefineAll = false;
    /// The level of faces half a tile large, of those half a tess block large, and the first whose faces are halves
    /// of squares.
    sint32 TileLimitLevel = 0;
    sint32 TessBlockLimitLevel = 0;
    sint32 RectLimitLevel = 0;
    float ErrorSize = 0;
    CTessFace *Son0 = nullptr;
    CTessFace *Son1 = nullptr;
    /// Owned by the zone, and shared with every patch that meets there.
    CTessVertex *BaseVertices[4] = {};
    CTessFarVertex BaseFarVertices[4];

    CPatch() = default;
    /// Only the record is taken: the new patch is not compiled.
    CPatch(const CPatch &other) : CPatchRecord(other) {}
    CPatch(CPatch &&other) noexcept : CPatchRecord(std::move(other)) {}
    CPatch &operator=(const CPatch &) = delete;
    ~CPatch();

    /// An `errorSize` of 0 is replaced by a measure of the patch's area.
    void compile(CZone *zone, uint32 patchId, uint8 orderS, uint8 orderT, CTessVertex *const baseVertices[4],
                 float errorSize = 0);
    /// The patch must be unbound. Its orders become 0.
    void release();

    CLandscape *getLandscape() const { return _Landscape; }

    /// From parameters, which run from 0 to 1, to tile coordinates, which run to the orders, and back.
    CUV toTileSpace(const CUV &uv) const { return {uv.u * OrderS, uv.v * OrderT}; }
    CUV fromTileSpace(const CUV &point) const { return {point.u / OrderS, point.v / OrderT}; }
    /// In tile coordinates, that `fraction` of the way along an edge.
    CUV getEdgePoint(uint32 edge, float fraction) const;

    // The surface. s and t run from 0 to 1.

    void unpack(CBezierControlNet &net) const { net = _Bezier; }
    const CBezierControlNet *getCachedBezier() const { return &_Bezier; }
    /// The box of the control points, with a metre to spare for the noise.
    KVMISC::CAxisBox buildBBox() const;

    /// With the noise, when the landscape has it on.
    CVector computePosition(float s, float t) const;
    /// The same, except that on an edge or a corner it is the point that the neighbours give too.
    CVector computeContinousVertex(float s, float t) const;
    CVector computeVertexButCorner(float s, float t, bool &onCorner) const;
    /// The displacement by the tiles' noise maps.
    CVector computeNoise(float s, float t) const;

    // Binds

    /// The patch must be unbound. With `rebind` its corners stay where they are.
    void bind(const CPatchBindInfo edges[4], bool rebind);
    /// Also merges the tessellation back to the roots.
    void unbind();
    void getBindNeighbor(uint32 edge, CPatchBindInfo &bindInfo) const;
    /// Null for a free edge.
    const CPatchUVLocator *getEdgeLocator(uint32 edge) const
    {
        return _Edges[edge].Bind.Zone ? &_Edges[edge].Locator : nullptr;
    }

    CTessFace *getRootFaceForEdge(sint32 edge) const;
    /// The vertex at which the edge starts.
    CTessVertex *getRootVertexForEdge(sint32 edge) const;
    void changeEdgeNeighbor(sint32 edge, CTessFace *neighbor);
    /// Makes `linkTo` the neighbour of the largest face that has the edge, and returns that face; null without one.
    CTessFace *linkTessFaceWithEdge(const CUV &uv0, const CUV &uv1, CTessFace *linkTo);

    // Tessellation

    void refineAll();
    void averageTesselationVertices();
    void refreshTesselationGeometry();
    void forceMergeAtTileLevel();
    /// The point of the faces as they are drawn now.
    CVector getTesselatedPos(CUV uv) const;
    void appendTessellationLeaves(std::vector<const CTessFace *> &leaves) const;

    // Collision, whatever the tessellation

    /// Appends the triangles whose quads meet `box`, each tile being cut 0, 1 or 2 times in four.
    void addTrianglesInBBox(CPatchIdent ident, const KVMISC::CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                            uint8 tileTessLevel) const;
    void addPatchBlocksInBBox(CPatchIdent ident, const KVMISC::CAxisBox &box, std::vector<CPatchBlockId> &blocks) const;
    /// Computes the vertices of the block that `quadBlock` names.
    void fillPatchQuadBlock(CPatchQuadBlock &quadBlock) const;

    // The zone's point lights

    void appendTileLightInfluences(const CUV &uv, std::vector<CPointLightInfluence> &lights) const;
    /// At a corner of the grid of blocks of 2 x 2 tiles.
    CRGBA getPointLightCornerColor(uint32 x, uint32 y) const;
    /// At (0, 0), (1, 0), (0, 1) and (1, 1) of a tile.
    void getTilePointLightCorners(uint32 ts, uint32 tt, CRGBA corners[4]) const;
    /// At every tile corner, at half intensity.
    void computePointLightColorGrid(CRGBA *dest) const;

    // Drawing

    /// True as well when the patch is not compiled.
    bool isRenderClipped() const;
    /// Whether the faces carry what drawing needs. See CLandscape::requireRenderData.
    bool hasRenderData() const { return _HasRenderData; }
    /// Gives that to the tessellation as it stands. From then on splits and merges keep it up to date.
    void createRenderData();

private:
    struct CEdge
    {
        CPatchBindInfo Bind;
        CPatchUVLocator Locator;
    };

    void makeRoots();
    void placeBaseVertices();
    void checkUnbound() const;
    void resolveEdge(uint32 edge, CZone *neighborZone);
    void linkEdge(uint32 edge, const CPatchBindInfo &bind, bool rebind, CTessFace bindFaces[3]);
    void linkToLargerEdge(uint32 edge, bool rebind);
    void addTileTrianglesInBBox(CPatchIdent ident, const KVMISC::CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                                uint8 tessLevel, uint32 s0, uint32 t0) const;

    CLandscape *_Landscape = nullptr;
    CBezierControlNet _Bezier;
    CEdge _Edges[4];
    bool _HasRenderData = false;
};

} // namespace KV3D
