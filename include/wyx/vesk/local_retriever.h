#pragma once

#include "wyx/vesk/border_link.h"
#include "wyx/vesk/chain.h"
#include "wyx/vesk/chain_grid.h"
#include "wyx/vesk/face_grid.h"
#include "wyx/vesk/outer_edge_mesh.h"
#include "wyx/vesk/position.h"
#include "wyx/vesk/retriever_surface.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace KVVESK
{

class CCollisionScratch;

struct CTipChain
{
    sint32 Chain = -1;
    bool Start = false;

    void serial(IStream &stream);
};

/// A point where chains meet. Files have room for tips, but no builder makes any.
struct CRetrieverTip
{
    CVector Point;
    std::vector<CTipChain> Chains;

    void serial(IStream &stream);
};

struct CInteriorFace
{
    static constexpr uint32 NoSurfaceId = 0xFFFFFFFF;

    std::array<uint32, 3> Vertices{};
    uint32 Surface = NoSurfaceId;

    void serial(IStream &stream);
};

/// One of the chains that take the place of another.
struct CChainReplacement
{
    /// The id of the replaced chain, or one that is not in use yet.
    sint32 Chain = -1;
    sint32 Left = NoSurface;
    sint32 Right = NoSurface;
    std::vector<CVector> Vertices;
};

/// What a count of the crossings along a line reads of one sub-chain, beside the sub-chains themselves: a count over a
/// strip across the zone tests many sub-chains' boxes and reaches the vertices of few. 16 bytes, four to a cache line.
struct CCrossingRecord
{
    CCompressedPoint Min;
    CCompressedPoint Max;
    /// The sides of the parent chain as a count sees them: a surface, or NoSurface for any other side, a border too.
    /// NoSurface both for a sub-chain without vertices.
    sint32 Left = NoSurface;
    sint32 Right : 31 = NoSurface;
    uint32 Forward : 1 = false;

    constexpr bool operator==(const CCrossingRecord &) const = default;
};

/// A chain's two sides, as CChain has them: surface ids, NoSurface or border codes.
struct CChainSideIds
{
    sint32 Left = NoSurface;
    sint32 Right = NoSurface;
};

/// The walkable surfaces of one zone or one interior, in its own frame: the record of a ".lr" file.
///
/// A builder calls, in this order: appendSurface for every surface, addChain for every boundary, computeLoopsAndTips,
/// collectBorderChains, updateChainIds and buildCollisionChainGrid. Indices given to accessors must be in range.
class CLocalRetriever
{
public:
    enum TType : sint32
    {
        Landscape,
        Interior
    };

    enum class TPrecision
    {
        Full,
        Compressed
    };

    /// Empties it and marks it as not loaded. The box and the type stay.
    void clear();

    /// Reading checks every index, and throws EOlderStream below version 4. Either direction marks it as loaded.
    void serial(IStream &stream);

    /// The queries find nothing in a retriever that is not loaded.
    bool isLoaded() const { return _Loaded; }

    // Tables

    const std::vector<CSubChain> &getSubChains() const { return _SubChains; }
    /// One for each sub-chain, kept in step with the sub-chains and the chains by every change to either.
    const std::vector<CCrossingRecord> &getCrossingRecords() const { return _CrossingRecords; }
    /// The same sub-chains at full precision; a file may leave the whole table out.
    const std::vector<CSubChain3f> &getSubChains3f() const { return _SubChains3f; }
    const std::vector<CChain> &getChains() const { return _Chains; }
    const std::vector<CRetrieverSurface> &getSurfaces() const { return _Surfaces; }
    const std::vector<CRetrieverTip> &getTips() const { return _Tips; }
    /// The chain of each border index; NoIndex for an index that is not in use.
    const std::vector<uint16> &getBorderChains() const { return _BorderChains; }
    const std::vector<CVector> &getInteriorVertices() const { return _InteriorVertices; }
    const std::vector<CInteriorFace> &getInteriorFaces() const { return _InteriorFaces; }
    const CChainGrid &getChainGrid() const { return _ChainGrid; }
    const COuterEdgeMesh &getOuterEdgeMesh() const { return _OuterEdgeMesh; }

    const CSubChain &getSubChain(uint32 id) const { return _SubChains[id]; }
    const CSubChain3f &getSubChain3f(uint32 id) const { return _SubChains3f[id]; }
    const CChain &getChain(uint32 id) const { return _Chains[id]; }
    const CRetrieverSurface &getSurface(uint32 id) const { return _Surfaces[id]; }
    uint16 getBorderChain(uint32 borderIndex) const { return _BorderChains[borderIndex]; }

    const std::string &getIdentifier() const { return _Id; }
    TType getType() const { return _Type; }
    const CAxisBox &getBox() const { return _Box; }

    void setIdentifier(std::string id) { _Id = std::move(id); }
    void setType(TType type) { _Type = type; }
    void setBox(const CAxisBox &box) { _Box = box; }
    void setOuterEdgeMesh(COuterEdgeMesh mesh) { _OuterEdgeMesh = std::move(mesh); }
    /// Follow it with initFaceGrid.
    void setInteriorFaces(std::vector<CVector> vertices, std::vector<CInteriorFace> faces);

    // Chains and loops

    /// At full precision where the retriever has it, else at height 0.
    CVector getSubChainVertex(uint32 subChainId, size_t vertex) const;

    /// The null vector for a chain without vertices.
    CVector getChainStartPoint(uint32 chainId) const;
    CVector getChainStopPoint(uint32 chainId) const;
    /// The same, walking with `surface` on the left.
    CVector getChainStartPoint(uint32 chainId, sint32 surface) const;
    CVector getChainStopPoint(uint32 chainId, sint32 surface) const;

    /// The neighbours of a chain in its loop of `surface`; -1 when it is in none.
    sint32 getPreviousLoopChain(uint32 chainId, sint32 surface) const;
    sint32 getNextLoopChain(uint32 chainId, sint32 surface) const;

    /// Appends one polygon for each loop, without repeating its first point.
    void getLoopPolygons(uint32 surface, std::vector<std::vector<CVector>> &polygons,
                         TPrecision precision = TPrecision::Full) const;

    // Building

    /// Returns the new id. Throws Exception when the ids run out, as does addChain: at 65,535 surfaces, since a link
    /// names the surface across it in 16 bits.
    sint32 appendSurface(uint8 normalQuanta, uint8 orientationQuanta, uint8 material, uint8 character, uint8 level,
                         bool isUnderWater, float waterHeight, bool clusterHint, const CVector &center,
                         const CSurfaceQuadTree &quadTree, sint8 quantHeight);

    /// Returns the new id, or logs why the chain is refused and returns -1. Any border code will do for `right`.
    sint32 addChain(const std::vector<CVector> &vertices, sint32 left, sint32 right);

    void computeLoopsAndTips();
    /// Numbers the border chains in the order of their ids.
    void collectBorderChains();
    /// Copies the side across each chain into the lists of its surfaces.
    void updateChainIds();
    void buildCollisionChainGrid() { _ChainGrid.build(_SubChains); }
    void initFaceGrid();

    /// Moves the compressed vertices, the surfaces' centres and their height trees, and nothing else.
    void translate(const CVector &offset);

    // Repairing

    /// The replacements, in the chain's direction, take its place in its surfaces and their loops. Run
    /// buildCollisionChainGrid afterwards. An unusable replacement is reported and changes nothing.
    void replaceChain(uint32 chainId, const std::vector<CChainReplacement> &replacements);

    /// Changes the chain's right side only: see refreshBorderTables.
    void forceBorderChainId(uint32 chainId, sint32 borderId);

    /// Makes the border table and the surfaces' lists agree with the border codes that the chains carry.
    void refreshBorderTables();

    // Checking

    /// Warns of each place, less `translation`, where the boundary crosses itself.
    bool checkSurfaceIntegrity(uint32 surface, const CVector &translation, bool verbose) const;
    bool checkSurfacesIntegrity(const CVector &translation, bool verbose) const;
    void dumpSurface(uint32 surface, const CVector &origin) const;

    /// Replaces `boxes` by the box of the interior faces of each surface.
    void buildInteriorSurfaceBBoxes(std::vector<CAxisBox> &boxes) const;

    // Queries

    /// These fill the scratch's `SurfaceCounts`; the caller ends with its resetSurfaceCounts.
    void countSurfaceCrossings(float x, float y, CCollisionScratch &scratch) const;
    void countExactSurfaceCrossings(CCompressedPoint point, CCollisionScratch &scratch, bool &onChain) const;

    /// Whether the point lies in its surface, or within 2 cm of it.
    bool testPosition(const CSurfacePosition &position, CCollisionScratch &scratch) const;
    /// Pushes the point clear of the edges that it is within 2 cm of, and takes it down to the grid of positions.
    /// Returns whether it had to push. A point that is not a number on x or y is left as it is.
    bool insurePosition(CSurfacePosition &position) const;
    float distanceToBorder(const CSurfacePosition &position) const;

    /// Puts the point on the nearest face of its surface that lies above or below it.
    void snapToInteriorGround(CSurfacePosition &position, bool &snapped) const;
    float getHeight(const CSurfacePosition &position) const;
    /// Takes faces that the point is up to `outsideTolerance` away from. 0 in a landscape.
    float getInteriorHeight(const CSurfacePosition &position, float outsideTolerance) const;

    /// Appends the chains near `box` to the scratch's `CandidateChains`, their edges moved by `translation`.
    /// Leaves out the doors that lead somewhere, as the instance's `links` say: those are crossed at their outer edges.
    void collectCandidateChains(CCollisionScratch &scratch, const CAxisBox &box, const CVec2 &translation,
                                std::span<const CBorderLink> links) const;

    /// Replaces `path` by a line from `a` to `b` that follows the boundary of their surface where it would leave it.
    void findPath(const CSurfacePosition &a, const CSurfacePosition &b, std::vector<CCompressedPoint> &path,
                  CCollisionScratch &scratch) const;

private:
    friend class CRetrieverBank;

    void serialTables(IStream &stream);
    void checkChains(const IStream &stream) const;
    void checkSurfaces(const IStream &stream) const;
    void checkInterior(const IStream &stream) const;

    static std::vector<CVector> mergeCoincidentPoints(const std::vector<CVector> &vertices);
    bool acceptsChain(size_t chainId, sint32 left, sint32 right) const;

    void indexLoops(sint32 surface);
    sint32 getLoopNeighbour(uint32 chainId, sint32 surface, sint32 step) const;

    bool acceptsReplacement(const CChainReplacement &replacement) const;
    void restoreSubChains3f();
    void releaseSubChains(CChain &chain);
    void registerBorder(uint32 replacedId, const CChainReplacement &replacement);
    void replaceInSurface(sint32 surface, uint32 chainId, bool backward,
                          const std::vector<CChainReplacement> &replacements);

    CCrossingRecord makeCrossingRecord(const CSubChain &subChain) const;
    /// Every change to the sub-chains or to the chains' sides ends with this, also when it throws; adding a chain
    /// writes the records of its own sub-chains only. Copies the chains' sides too.
    void rebuildCrossingRecords();

    std::optional<float> findFaceHeight(const CSurfacePosition &position, float tolerance, float maxGap) const;

    std::vector<CSubChain> _SubChains;
    std::vector<CSubChain3f> _SubChains3f;
    std::vector<CChain> _Chains;
    std::vector<CCrossingRecord> _CrossingRecords;
    /// By chain. Gathering the chains near a move reads these, which take an eighth of the lines that the chains
    /// take: in a zone that no query has touched lately, each chain read is a line to wait for.
    std::vector<CChainSideIds> _ChainSides;
    std::vector<CRetrieverSurface> _Surfaces;
    CAxisBox _Box;
    std::vector<CRetrieverTip> _Tips;
    std::vector<uint16> _BorderChains;
    CChainGrid _ChainGrid;
    TType _Type = Landscape;
    COuterEdgeMesh _OuterEdgeMesh;
    std::vector<CVector> _InteriorVertices;
    std::vector<CInteriorFace> _InteriorFaces;
    CFaceGrid _FaceGrid;
    std::string _Id;
    bool _Loaded = false;
    /// Whether every sub-chain's box bounds its vertices, so that a point far outside a box is far from its edges.
    /// Moving the zone leaves the boxes where they were.
    bool _BoxesHoldVertices = true;
    std::vector<uint32> _FreeSubChains;
};

} // namespace KVVESK
