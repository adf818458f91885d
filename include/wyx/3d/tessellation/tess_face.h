#pragma once

#include "wyx/3d/tessellation/list_node.h"
#include "wyx/3d/tessellation/tile_material.h"

#include <cstddef>
#include <span>
#include <vector>

namespace KV3D
{

class CPatch;
class CTessFace;

/// What a face carries for drawing. Only a landscape that draws gives its faces one (CLandscape::refineStepwise and
/// requireRenderData), so that the many faces of a baking program stay small. The bases are its links in the far list
/// of its face's tess block, in which only leaves are, and in one of the landscape's priority lists.
struct CTessFaceRender : CTessListNode, CListNode
{
    CTessFace *Face = nullptr;
    sint32 ShadowMapTriId = -1;
    CTessFarVertex *FVBase = nullptr;
    CTessFarVertex *FVLeft = nullptr;
    CTessFarVertex *FVRight = nullptr;
    CTileMaterial *TileMaterial = nullptr;
    CTileFace *TileFaces[NumTileFacePasses] = {};

    ~CTessFaceRender() { kvassertAs(ShadowMapTriId == -1, "ShadowMapTriId== -1"); }
};

/// A triangle of a patch's tessellation: a node of a binary tree whose leaves cover the patch without cracks.
///
///                VBase
///               /  |  \                 A face splits at the middle of its hypotenuse, together with the
///        FLeft /   |   \ FRight         face across it. A patch that is not square starts with a rectangle
///             /Left|Right\              phase, in which the two halves of a rectangle are cut together
///        VLeft ----+---- VRight         across their VBase-VLeft sides.
///                FBase
class CTessFace
{
public:
    /// The neighbour of a face that was split to meet several smaller patches, and so must never merge.
    static CTessFace NoMergeFace;
    /// Marks the side of a smaller patch while the larger one is being bound to it.
    static CTessFace MultiBindFace;
    static constexpr uint32 NoLeafNumber = 0xFFFFFFFF;

    /// Null in a landscape that neither refines stepwise nor has render data. It comes from the landscape's allocator
    /// and goes back with the face; its far vertices and tiles are set only while the patch has render data.
    CTessFaceRender *Render = nullptr;
    CTessVertex *VBase = nullptr;
    CTessVertex *VLeft = nullptr;
    CTessVertex *VRight = nullptr;
    /// Null on a free border. A face with sons keeps only the neighbours that it merges with.
    CTessFace *FBase = nullptr;
    CTessFace *FLeft = nullptr;
    CTessFace *FRight = nullptr;
    CTessFace *Father = nullptr;
    CTessFace *SonLeft = nullptr;
    CTessFace *SonRight = nullptr;
    /// Null in the two faces above, and in those that stand in for smaller patches during a bind. On the second cache
    /// line, with the sons and the corners' coordinates, so that a walk down the tree that links nothing reads one line
    /// of each face.
    CPatch *Patch = nullptr;
    CPatchCoord CoordBase;
    CPatchCoord CoordLeft;
    CPatchCoord CoordRight;
    uint8 Level = 0;
    /// Index of the tile that holds the face, from the patch's TileLimitLevel down.
    uint8 TileId = 0;
    bool MarkCanMerge = false;
    bool MarkForceMerge = false;

    float FaceSize = 0;
    /// Where the face would be split, and how far its vertices are from there, as they were when the face was made.
    /// Measured when the face is first asked for its error, or at once on a patch's rim, where vertices move: most
    /// faces of a fine tessellation are leaves at the deepest level, which are never asked. Until then the radius is
    /// negative.
    CVector SplitCenter;
    float SplitRadius = -1;
    /// The face's place in the list of leaves that averageTesselationVertices last made. Only findLeafNumber tells
    /// whether it still holds.
    uint32 LeafNumber = NoLeafNumber;

    /// Provided, so that a new face gets the values of its members one by one: clearing all of it first took longer
    /// than the face's own stores.
    CTessFace() {}
    CTessFace(const CTessFace &) = delete;
    CTessFace &operator=(const CTessFace &) = delete;

    bool isLeaf() const { return !SonLeft; }
    /// Defined after CPatch, in its header, as are the private members that ask it, so that it costs no call: a
    /// refine asks it of nearly every face that it meets.
    inline bool isRectangle() const;
    static bool sameTile(const CTessFace *a, const CTessFace *b)
    {
        return a->Patch == b->Patch && a->TileId == b->TileId;
    }
    void replaceNeighbor(const CTessFace *from, CTessFace *to);

    // Splitting and merging

    /// Does nothing to a face with sons. Without `propagateSplit` the caller must split the neighbours itself.
    void split(bool propagateSplit = true);
    /// Whether the sons of this face, and of all that must merge with it, are leaves; and, if asked, not needed.
    bool canMerge(bool testErrorMetric);
    /// False when it cannot.
    bool merge();
    /// Merges from the leaves up, as far as that is possible.
    void mergeSubtree();
    void forceMergeAtTileLevel();

    // Refinement

    /// 1 at the tile level, doubling with each level above it.
    float computeNearLimit() const;
    void computeSplitCenter();
    /// How much the face asks to be split for the current eye; above the error threshold, it should be. Not kept in
    /// the face, which is asked about once in a refine.
    float computeErrorMetric();
    /// Splits and merges the whole subtree for the current eye.
    void refineAll();
    /// Test the face and, unless it changes, file it under the distance that the eye must go before it might.
    void updateRefineSplit();
    void updateRefineMerge();

    // Patch edges

    /// Splits a leaf, and its sons in turn, until they match their newly linked neighbours.
    void followBinds();

    // These work on the whole subtree.

    /// Cuts the links to other patches, and stops sharing vertices with them.
    void unbind();
    CTessFace *linkTessFaceWithEdge(const CUV &uv0, const CUV &uv1, CTessFace *linkTo);
    /// Appends the leaves to `leaves`, unless it is null, as appendTessellationLeaves does, and gives each its
    /// LeafNumber there. In a walk over several patches that numbers itself `walk`, a middle that a patch walked
    /// before has averaged already is left as it is: the same sum would put it there again.
    void averageTesselationVertices(std::vector<const CTessFace *> *leaves = nullptr, uint64 walk = 0);
    /// The number of `face` in `leaves`, as averageTesselationVertices filled them, or NoLeafNumber when `face` is not
    /// among them (null, a face of another walk, or one that has split since). It looks up no address.
    static uint32 findLeafNumber(const CTessFace *face, std::span<const CTessFace *const> leaves)
    {
        if (!face || face->LeafNumber >= leaves.size() || leaves[face->LeafNumber] != face)
            return NoLeafNumber;
        return face->LeafNumber;
    }

    // Geometry

    /// Measures the faces of the subtree that were not asked yet, before refreshTesselationGeometry moves their
    /// corners.
    void measureSplitsBelow();
    void refreshTesselationGeometry();
    /// With `verifyInclusion`, leaves `position` alone when `uv` is outside the face.
    void getTesselatedPos(const CUV &uv, bool verifyInclusion, CVector &position) const;
    void appendTessellationLeaves(std::vector<const CTessFace *> &leaves) const;

    // Drawing

    /// Catches up on the splits that were made while the patch had no render data.
    void createRenderData();
    /// Points the far and near vertices at the face's vertices, after these were replaced.
    void updateNearFarVertices();
    /// Take all that draws tiles from the subtree, and give it back as the patch is painted now.
    void deleteTileUvs();
    void rebuildTileData();

private:
    /// A son, and its link across the side that its father was split on.
    struct CHalfSide
    {
        CTessFace *Son;
        CTessFace *&Link;
    };

    /// The link to the face that shares the side on which this one splits.
    inline CTessFace *&splitPartner();
    inline const CTessFace *splitPartner() const;
    /// The far end of that side, which starts at VLeft.
    inline CTessVertex *splitSideEnd() const;
    /// Half 0 or 1 of that side, going round the face as VBase, VLeft, VRight.
    CHalfSide getHalfSide(uint32 half) const;
    bool isInOtherPatch(const CTessFace *face) const { return face && face->Patch != Patch; }
    /// Whether the side on which the face splits lies on its patch's rim, the only place where a face of another
    /// patch can be across. It reads no other face.
    bool splitSideIsOnRim() const;
    /// Whether `partner`, of another patch, averaged the middle of the side that it shares with this face earlier in
    /// `walk`.
    bool averagedEarlierBy(const CTessFace &partner, uint64 walk) const;

    void createSons();
    CTessVertex *obtainMiddleVertex(CPatchCoord coord);
    void setMiddleVertex(CTessVertex *vertex);
    void passVerticesDown();
    static void handOverNeighbor(CTessFace *from, CTessFace *&fromLink, CTessFace *to, CTessFace *&toLink);
    void linkSonsAcrossSplit();
    void splitSquare();
    void splitRectangular();
    void inheritTileId();
    void fileAsMergeCandidate();
    /// Fills `group` with this face and all that must merge together with it. False as soon as one of them cannot
    /// (with `belowTilesOnly`, also one above its patch's tile level), and then `group` may lack some.
    bool collectMergeGroup(bool testErrorMetric, std::vector<CTessFace *> &group, bool belowTilesOnly = false);
    void doMerge();
    /// Of doMerge, what concerns this face alone.
    void mergeSons();
    void fileAsMerged();
    std::vector<CTessFace *> gatherMergeReach(bool belowTilesOnly);
    /// Merges all of `reached` that can, with what must merge with it.
    static void mergeFromDeepest(std::vector<CTessFace *> reached, bool belowTilesOnly);
    bool isAtOrBelowTiles() const;

    void measureSplitIfOnRim();
    void measureSplitOnce()
    {
        if (SplitRadius < 0)
            computeSplitCenter();
    }
    bool isAtDeepestLevel() const;
    bool wantsSplit();
    bool mayMerge();
    float computeMinVertexSqrDist() const;
    float applyTileErrorMetric(float error) const;
    float errorMetricAt(float distSplit, float distVertex, float nearLimit) const;
    float searchTransitionDelay(float distSplit, float distVertex, float direction) const;

    bool updateBindEdge(CTessFace *&edgeFace, bool &needSplit);
    bool settleEdges();
    void updateBindAndSplit();
    CTessFace *detachBindFace();
    void splitLeafPartners();
    void joinBindFace(CTessFace &bindFace);
    void cutLink(CTessFace *&neighbor);
    void unshareMiddleVertex(const CTessFace &formerPartner);

    bool contains(const CUV &uv) const;
    CVector interpolateTesselatedPos(const CUV &uv) const;

    /// Make the sons what is drawn in place of this face, and the reverse. In the rectangle phase the first does both
    /// halves at once.
    void showSons();
    void hideSons();
    void listSonsInstead();
    void refillPartnerMiddle();
    void updateSonsNearFarVertices();
    CTessFarVertex *createMiddleFarVertex();
    void passFarVerticesDown(CTessFarVertex *middle);

    CTessVertex *getVertex(TTileUvId edge) const
    {
        return edge == IdUvBase ? VBase : edge == IdUvLeft ? VLeft : VRight;
    }
    void createSonsTileData();
    /// `middleIsGone` when the face across the split, in the same tile, has freed the near vertices there.
    void deleteSonsTileData(bool middleIsGone);
    bool otherHalfHasMaterial() const;
    void computeTileMaterial();
    void releaseTileMaterial();
    void passTileMaterialDown();
    void buildTileFaces(CTileMaterial *material);
    void deleteTileFaces();
    void createTileCorner(TTileUvId edge, CPatchCoord coord);
    void allocTileUv(TTileUvId edge);
    void deleteTileUv(TTileUvId edge);
    void copyTileUv(TTileUvId dstEdge, const CTessFace *srcFace, TTileUvId srcEdge);
    void heritTileUv(const CTessFace *baseFace);
    void checkCreateFillTileVB(TTileUvId edge);
    void checkFillTileVB(TTileUvId edge);
};

// A fine tessellation makes hundreds of thousands of faces, and its walks reach them in no order: each is to take two
// whole cache lines of its pool.
static_assert(sizeof(CTessFace) == 128, "a face is two cache lines");
static_assert(offsetof(CTessFace, SonLeft) == 64 && offsetof(CTessFace, Patch) > 64 &&
                  offsetof(CTessFace, LeafNumber) > 64,
              "what a walk down the tree reads is on the second line");

} // namespace KV3D
