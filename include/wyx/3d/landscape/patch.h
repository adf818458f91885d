#pragma once

#include "wyx/3d/landscape/far_mapping.h"
#include "wyx/3d/landscape/patch_record.h"
#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/3d/landscape/patch_uv_locator.h"
#include "wyx/3d/tessellation/tess_block.h"
#include "wyx/3d/tessellation/tess_vertex.h"
#include "wyx/misc/math/axis_box.h"

#include <atomic>
#include <memory>
#include <vector>

namespace KV3D
{

class CLandscape;
class CLandscapeVegetableBlockCreateContext;
class CPatchDLMContext;
class CPatchDLMPointLight;
class CVegetableClipBlock;
class CVegetableInstanceGroup;
struct CPointLightInfluence;

/// The positions of a patch's vertices on a lattice, which its refines look up instead of computing them.
struct CPositionsAhead
{
    /// Row after row.
    std::vector<CVector> Positions;
    /// The points in a row; none where the lattice is not whole in patch coordinates, and the table is then empty.
    uint32 Columns = 0;
    /// In patch coordinates.
    uint16 StepS = 1;
    uint16 StepT = 1;
};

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

    /// The far levels before the first frame.
    static constexpr sint32 Unclassified = -1;
    /// 0 when drawn with tiles, else the far level, from 1 to 3, of the image that is drawn.
    sint32 Far0 = Unclassified;
    /// The level of the image that fades in over that; 0 for none.
    sint32 Far1 = Unclassified;
    /// Where that fade starts, and one over its length, both in squared distance.
    float TransitionSqrMin = 0;
    float OOTransitionSqrDelta = 0;

    sint32 NumRenderableFaces = 0;
    /// Holds the faces that are larger than a block, and the far vertices between blocks. It is never clipped.
    CTessBlock MasterBlock;
    /// Row by row. They exist only while something lies in one of them.
    std::vector<CTessBlock> TessBlocks;
    sint32 TessBlockRefCount = 0;
    std::vector<CVegetableClipBlock *> VegetableClipBlocks;

    CPatch();
    /// Only the record is taken: the new patch is not compiled.
    CPatch(const CPatch &other);
    CPatch(CPatch &&other) noexcept;
    CPatch &operator=(const CPatch &) = delete;
    ~CPatch();

    /// An `errorSize` that is not a positive number, 0 among them, is replaced by a measure of the patch's area.
    void compile(CZone *zone, uint32 patchId, uint8 orderS, uint8 orderT, CTessVertex *const baseVertices[4],
                 float errorSize = 0);
    /// The patch must be unbound. Its orders become 0.
    void release();
    /// Lets go of the faces without freeing them, for a landscape that is about to drop them all.
    void abandon();

    CLandscape *getLandscape() const { return _Landscape; }

    /// From parameters, which run from 0 to 1, to tile coordinates, which run to the orders, and back.
    CUV toTileSpace(const CUV &uv) const { return {uv.u * OrderS, uv.v * OrderT}; }
    CUV fromTileSpace(const CUV &point) const { return {point.u / OrderS, point.v / OrderT}; }
    /// In tile coordinates, that `fraction` of the way along an edge.
    CUV getEdgePoint(uint32 edge, float fraction) const;

    // The surface. s and t run from 0 to 1.

    void unpack(CBezierControlNet &net) const { net = _Bezier; }
    const CBezierControlNet *getCachedBezier() const { return &_Bezier; }
    /// Without the noise, at a point in tile coordinates.
    CVector evalAtTilePoint(float s, float t) const { return _Bezier.eval(s / OrderS, t / OrderT); }
    /// The box of the control points, with a metre to spare for the noise.
    KVMISC::CAxisBox buildBBox() const;
    /// The box of the control points alone, which holds the surface where the noise is off.
    KVMISC::CAxisBox getBoundingBox() const;

    /// With the noise, when the landscape has it on.
    CVector computePosition(float s, float t) const;
    /// The same at a vertex of the tessellation, looked up where computePositionsAhead has put it.
    CVector computePosition(CPatchCoord coord) const;
    /// Computes where every vertex of a refine to `subdivision` levels below the tiles lies, so that the refine only
    /// looks them up. It writes only this patch, so threads may fill different patches at once once the tile bank has
    /// loaded its displacement maps. A refine may run meanwhile: it computes what the table does not hold yet, which
    /// gives the same positions. The positions are not kept true: nothing may move the patch or change its noise until
    /// dropPositionsAhead, which no refine may run beside.
    void computePositionsAhead(uint32 subdivision);
    void dropPositionsAhead();
    /// The table that computePositionsAhead fills, made apart, by any thread under the same conditions.
    CPositionsAhead makePositionsAhead(uint32 subdivision) const;
    /// Puts a table of makePositionsAhead in place of this patch's, as computePositionsAhead would. It serves a refine
    /// to any subdivision, which computes the vertices that lie off its lattice. It must be of this patch, unmoved
    /// and with the same noise since it was made.
    void usePositionsAhead(CPositionsAhead positions);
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
    /// Appends the leaves to `leaves`, unless it is null, as appendTessellationLeaves does. `walk` numbers a walk over
    /// several patches, one after another, as CTessFace::averageTesselationVertices says; 0 for a walk of its own.
    void averageTesselationVertices(std::vector<const CTessFace *> *leaves = nullptr, uint64 walk = 0);
    /// The walk that last averaged the patch, or 0.
    uint64 getAveragingWalk() const { return _AveragingWalk; }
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

    // A frame. All that writes vertices needs the landscape's buffers locked.

    void updateVBForClip(bool clipped);
    /// Chooses the far levels, clips the blocks and enters this frame's render passes.
    void preRender(const KVMISC::CBoundSphere &sphere);
    /// For a patch out of view, so that its images are ready when the camera turns.
    void updateFarLevelsOnly(const KVMISC::CBoundSphere &sphere);
    /// Leaves the patch out of view, without images.
    void resetRenderFarAndDeleteVBFV();
    void refreshTessBlockFaceVectors(CTessBlock &block);
    void fillVBIfVisible() const;
    void computeSoftwareGeomorphAndAlpha();
    void renderFar0(CPassTriArray &triangles) const;
    void renderFar1(CPassTriArray &triangles) const;

    // For the faces, as they come and go

    void appendFaceToRenderList(CTessFace *face);
    void removeFaceFromRenderList(CTessFace *face);
    void appendFaceToTileRenderList(CTessFace *face);
    void removeFaceFromTileRenderList(CTessFace *face);
    void extendTessBlockWithEndPos(const CTessFace *face);
    void appendFarVertexToRenderList(CTessFarVertex *vertex);
    void removeFarVertexFromRenderList(CTessFarVertex *vertex);
    void appendNearVertexToRenderList(const CTileMaterial *tileMat, CTessNearVertex *vertex);
    void removeNearVertexFromRenderList(CTessNearVertex *vertex);

    /// These take, write and give back the places of a listed vertex in the buffers, if it is drawn.
    void checkCreateVertexVBFar(CTessFarVertex *vertex) const;
    void checkFillVertexVBFar(const CTessFarVertex *vertex) const;
    void checkDeleteVertexVBFar(CTessFarVertex *vertex) const;
    void checkCreateVertexVBNear(CTessNearVertex *vertex) const;
    void checkFillVertexVBNear(const CTessNearVertex *vertex) const;
    void checkDeleteVertexVBNear(CTessNearVertex *vertex) const;

    // Tiles. A `tileId` is an index into Tiles.

    CTileMaterial *createTileMaterial(uint32 tileId);
    void deleteTileMaterial(CTileMaterial *material);
    /// Null when the tile does not use that pass. The first is always used.
    CPatchRdrPass *getTileRenderPass(uint32 tileId, uint32 pass) const;
    CTileUvInfo getTileUvInfo(uint32 tileId, uint32 pass, bool alpha) const;
    /// The two together bring what is drawn up to date with Tiles. Nothing may come between them but edits of tiles.
    void deleteTileUvs();
    void recreateTileUvs();
    /// Its far images are painted again from its tiles and tile colours at the next upload.
    void touchFarImages() const;

    // Near light maps

    /// That of the tess block of that tile.
    TNearLightMap computeNearBlockLightmap(uint32 ts, uint32 tt) const;
    /// The biases of u and v, then the scale, for a tile that has a material.
    CVector getTileLightMapUvInfo(uint32 ts, uint32 tt);
    /// Computes a block's light map again, if it has one. Returns the number of texels.
    uint32 updateTessBlockLighting(uint32 numTb);
    /// The landscape's ring of the patches that have tess blocks.
    void linkBeforeNearUL(CPatch *patchNext);
    void removeFromNearUL();
    CPatch *getNextNearUL() const { return _ULNearNext; }

    // Dynamic light

    /// Null unless the patch has tile materials or a dynamic light reaches it.
    const CPatchDLMContext *getDLMContext() const { return _DLMContext.get(); }
    /// The first and the last are for a patch that has a context.
    void beginDLMLighting();
    void addDLMPointLight(const CPatchDLMPointLight &light);
    void endDLMLighting();

    // Vegetation

    void createMissingVegetableBlocks();
    void deleteAllVegetableBlocks();
    /// Plants one distance class of a tile in a new group.
    void generateTileVegetable(CVegetableInstanceGroup *ig, uint32 distType, uint32 ts, uint32 tt,
                               CLandscapeVegetableBlockCreateContext &context) const;

private:
    struct CEdge
    {
        CPatchBindInfo Bind;
        CPatchUVLocator Locator;
    };

    struct CFarImage
    {
        CPatchRdrPass *Pass = nullptr;
        CFarMapping Mapping;
    };

    void makeRoots();
    /// Points the render parts of the root faces at the corners' far vertices.
    void linkRootFarVertices();
    void placeBaseVertices();
    void checkUnbound() const;
    void resolveEdge(uint32 edge, CZone *neighborZone);
    void linkEdge(uint32 edge, const CPatchBindInfo &bind, bool rebind, CTessFace bindFaces[3]);
    void linkToLargerEdge(uint32 edge, bool rebind);
    void addTileTrianglesInBBox(CPatchIdent ident, const KVMISC::CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                                uint8 tessLevel, uint32 s0, uint32 t0) const;

    void releaseRenderData();
    void addRefTessBlocks();
    void decRefTessBlocks();
    void clearTessBlocks();
    CTessBlock &getTessBlockOfTile(uint32 ts, uint32 tt) { return TessBlocks[ts / 2 + tt / 2 * (OrderS / 2)]; }
    CTessBlock &getTessBlockAt(CPatchCoord coord);
    CTessBlock &getTessBlockOfFace(const CTessFace &face);
    void dirtTessBlockFaceVector(CTessBlock &block);
    void appendTileMaterialToRenderList(CTileMaterial *material);
    void removeTileMaterialFromRenderList(CTileMaterial *material);

    CPatchRdrPass *getTileLightMap(uint32 ts, uint32 tt);
    void releaseTileLightMap(uint32 ts, uint32 tt);
    void addRefDLMContext();
    void decRefDLMContext(uint32 count);
    void createVegetableClipBlocks();
    void deleteVegetableClipBlocks();
    /// Does nothing where the block of that tile has one, or has no use for one.
    void createVegetableBlock(uint32 ts, uint32 tt);

    /// Also obtains the images of the new levels, and gives the others back.
    void computeNewFar(const KVMISC::CBoundSphere &sphere, sint32 &newFar0, sint32 &newFar1);
    void changeFarImages(sint32 newFar0, sint32 newFar1);
    void freeFarRenderPasses();
    void updateFarLevels(const KVMISC::CBoundSphere &sphere);
    void updateBlockVisibility(CTessBlock &block);

    // These three suppose that the patch is in view.
    bool drawsLayer(TLandscapeLayer layer) const
    {
        return layer == TLandscapeLayer::Tile ? Far0 == 0 : (layer == TLandscapeLayer::Far0 ? Far0 : Far1) > 0;
    }
    bool drawsBlock(const CTessBlock &block, TLandscapeLayer layer) const
    {
        return drawsLayer(layer) && block.isVisibleIn(layer);
    }
    template <class Patch, class Visit>
    static void forEachDrawnBlock(Patch &patch, TLandscapeLayer layer, Visit visit)
    {
        if (!patch.drawsLayer(layer))
            return;
        visit(patch.MasterBlock);
        for (auto &block : patch.TessBlocks)
            if (block.isVisibleIn(layer))
                visit(block);
    }

    bool holdsVertices(const CTessBlock &block, TLandscapeLayer layer) const;
    void allocateVBAndFaceVector(TLandscapeLayer layer);
    void deleteVBAndFaceVector(TLandscapeLayer layer);
    void updateVBAlloc(CTessBlock &block, TLandscapeLayer layer, bool alloc);
    bool canFillVB(TLandscapeLayer layer) const;
    void fillVB(TLandscapeLayer layer) const;
    void fillVBFarsDLMUvOnly() const;
    void fillBlockVB(const CTessBlock &block, TLandscapeLayer layer) const;
    void fillBlockPositions(const CTessBlock &block, TLandscapeLayer layer) const;
    void fillFarVertexVB(const CTessFarVertex &vertex, TLandscapeLayer layer) const;
    void fillTileVertexVB(const CTessNearVertex &vertex) const;
    CUV getFarDLMUv(const CTessFarVertex &vertex) const;

    CLandscape *_Landscape = nullptr;
    CBezierControlNet _Bezier;
    /// Row after row of the lattice that computePositionsAhead fills, its steps in patch coordinates.
    std::vector<CVector> _PositionsAhead;
    /// 0 until the table is there; set last, so that a refine on another thread sees a whole table or none.
    std::atomic<uint32> _AheadColumns = 0;
    uint16 _AheadStepS = 1;
    uint16 _AheadStepT = 1;
    uint64 _AveragingWalk = 0;
    CEdge _Edges[4];

    bool _HasRenderData = false;
    CFarImage _Far0Image;
    CFarImage _Far1Image;
    CPatch *_ULNearPrec = this;
    CPatch *_ULNearNext = this;
    std::unique_ptr<CPatchDLMContext> _DLMContext;
    sint32 _DLMContextRefCount = 0;
};

// The members of a face that read its patch, and that the refine asks of nearly every face.
inline bool CTessFace::isRectangle() const
{
    return Patch && Level < Patch->RectLimitLevel;
}

inline CTessFace *&CTessFace::splitPartner()
{
    return isRectangle() ? FLeft : FBase;
}

inline const CTessFace *CTessFace::splitPartner() const
{
    return isRectangle() ? FLeft : FBase;
}

inline CTessVertex *CTessFace::splitSideEnd() const
{
    return isRectangle() ? VBase : VRight;
}

} // namespace KV3D
