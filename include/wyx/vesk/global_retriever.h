#pragma once

#include "wyx/vesk/collision_scratch.h"
#include "wyx/vesk/quad_grid.h"
#include "wyx/vesk/retriever_bank.h"
#include "wyx/vesk/retriever_instance.h"
#include "wyx/vesk/u_global_retriever.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace KVVESK
{

/// The retrievers of a bank, placed in the world and linked along their borders: the record of a ".gr" file.
/// Moves are expressed in the frame of the instance that they start in.
class CGlobalRetriever final : public UGlobalRetriever
{
public:
    class CLrLoader;

    enum TInstanceFilter
    {
        AllInstances,
        LandscapeOnly,
        InteriorsOnly
    };

    /// The bank is borrowed, and must outlive every use of this object but its destruction, which waits for the
    /// background loads and drops what they read.
    explicit CGlobalRetriever(CRetrieverBank *bank = nullptr);
    CGlobalRetriever(const CGlobalRetriever &) = delete;
    CGlobalRetriever &operator=(const CGlobalRetriever &) = delete;
    ~CGlobalRetriever() override;

    void setBank(CRetrieverBank *bank) { _Bank = bank; }
    CRetrieverBank *getBank() const { return _Bank; }

    /// Read the bank first: the instances are checked against it. Reading keeps the stored links, rebuilds the grid,
    /// and changes nothing when it fails.
    void serial(IStream &stream);

    // Instances

    const std::vector<CRetrieverInstance> &getInstances() const { return _Instances; }
    std::vector<CRetrieverInstance> &getInstances() { return _Instances; }
    const CRetrieverInstance &getInstance(uint32 id) const { return _Instances.at(id); }
    CRetrieverInstance &getInstance(uint32 id) { return _Instances.at(id); }

    /// The retriever of an instance; null when there is no such instance or its retriever is not loaded.
    const CLocalRetriever *getLoadedRetriever(sint32 instanceId) const;
    /// Null in the same cases, and when there is no such surface.
    const CRetrieverSurface *getSurfacePtr(const CSurfaceRef &surface) const;

    /// Empties the grid and the world box.
    void resetInstanceGrid();
    void buildInstanceGrid();
    /// buildInstanceGrid, after each instance's initLinks if asked.
    void initAll(bool initInstances = true);

    /// Takes the first free slot. The result is valid until the next instance is created.
    /// Throws Exception, and changes nothing, for an interior whose outline is too large to be tied to the ground, and
    /// when the world already holds 65,535 instances, as many as its links can name, or for an origin that is not
    /// finite.
    CRetrieverInstance &createInstance(sint32 retrieverId, uint8 orientation, const CVector &origin);

    /// Links one instance with those whose boxes meet its own.
    void makeLinks(uint32 n);
    /// These two also part the interiors from the ground that they stand on, for good.
    void resetAllLinks();
    void makeAllLinks();

    /// Warns of each inconsistency between instances, links and retrievers.
    void check() const;

    /// Lists the instances that meet the box in the scratch's `NearInstances`. False when one is not loaded.
    bool selectInstances(const CAxisBox &box, CCollisionScratch &scratch, TInstanceFilter filter = AllInstances) const;

    CCollisionScratch &getScratch() const { return _Scratch; }
    /// The instances that the next retrieval leaves out.
    std::vector<uint32> &getSkippedInstances() const { return _SkippedInstances; }

    /// Waits for the background loads and takes them in.
    void flushLoaders();

    // Positions

    /// The surface at that place among those above and below the point, the lowest first. `result` is 0, -1 when
    /// there is none, or -2 when a retriever there is not loaded.
    CInstancePosition retrievePosition(const CDoubleVector &point, uint32 index, sint32 &result) const;
    float getInteriorHeightNear(const CInstancePosition &position, float outsideTolerance) const;

    // Bodies. A result is the scratch's `Contacts`: the surfaces reached, in order of time, up to the first wall.

    /// These two give null for a start without an instance. `i` and `j` are the half-axes of the box, turning either
    /// way.
    const std::vector<CContactDesc> *testRoundMove(const CInstancePosition &start, const CVector &delta, float radius,
                                                   CCollisionScratch &scratch) const;
    const std::vector<CContactDesc> *testOrientedBoxMove(const CInstancePosition &start, const CVector &delta,
                                                         const CVec2 &i, const CVec2 &j,
                                                         CCollisionScratch &scratch) const;
    /// The surfaces and walls that a box at rest reaches from its own surface.
    const std::vector<CContactDesc> &testBoxPlacement(const CInstancePosition &start, const CVec2 &i, const CVec2 &j,
                                                      CCollisionScratch &scratch) const;

    /// Moves a point by the fraction `t` of `delta`; a move into a wall returns `start`. Without `rebuild` it uses the
    /// chains that a body test of the same move left in the scratch, and returns `start` when they are another's or the
    /// instances, links or loaded retrievers have changed since.
    CInstancePosition doMove(const CInstancePosition &start, const CVector &delta, float t, CCollisionScratch &scratch,
                             bool rebuild) const;

    // The steps of those queries

    /// Results of testMovementWithCollisionChains that are no surface.
    static constexpr CSurfaceRef MoveBlocked{-1, -1};
    static constexpr CSurfaceRef MoveAmbiguous{-2, -2};
    /// The move goes on from `restore`.
    static constexpr CSurfaceRef MoveLeftInterior{-3, -3};

    /// Gathers the chains near `box`, in the frame that has its origin at `origin`.
    void findCollisionChains(CCollisionScratch &scratch, const CAxisBox &box, const CVector &origin) const;
    void testCollisionWithCollisionChains(CCollisionScratch &scratch, const CVec2 &start, const CVec2 &delta,
                                          const CSurfaceRef &startSurface, float radius, const TQuadCorners &corners,
                                          TSweepShape shape) const;
    void testPlacementWithCollisionChains(CCollisionScratch &scratch, const CVec2 &start,
                                          const CSurfaceRef &startSurface, const TQuadCorners &corners) const;
    CSurfaceRef testMovementWithCollisionChains(CCollisionScratch &scratch, const CVec2 &start, const CVec2 &end,
                                                const CSurfaceRef &startSurface, CInstancePosition &restore) const;
    /// Whether neither side can be walked on.
    bool isWallChain(const CCandidateChain &chain) const;

    // Paths. They enter no surface that has one of `forbiddenFlags` or is not loaded, and are empty without a route.

    void findAStarPath(const CInstancePosition &begin, const CInstancePosition &end, std::vector<CPathNode> &path,
                       uint32 forbiddenFlags);
    void findWorldPath(const CInstancePosition &begin, const CInstancePosition &end, std::vector<CPathLeg> &path,
                       uint32 forbiddenFlags);

    // UGlobalRetriever

    bool reservedCheck(uint32, uint32) const override { return false; }
    const CAxisBox &getWorldBox() const override { return _WorldBox; }
    float getSurfaceHeight(const CInstancePosition &position) const override;
    const std::string &getIdentifier(const CInstancePosition &position) const override;
    sint32 findRetriever(const std::string &identifier) const override;
    sint32 getRetrieverId(const CInstancePosition &position) const override;
    bool buildInstance(const std::string &identifier, const CDoubleVector &origin, sint32 &instanceId) override;
    void removeInstance(sint32 instanceId) override;
    sint32 getMaterial(const CInstancePosition &position) const override;
    CInstancePosition retrievePosition(const CDoubleVector &point, double threshold) const override;
    CInstancePosition retrievePosition(const CVector &point, float threshold) const override;
    CInstancePosition retrievePosition(const CDoubleVector &point) const override;
    CInstancePosition retrievePosition(const CVector &point) const override;
    bool testPosition(const CInstancePosition &position) const override;
    bool insurePosition(CInstancePosition &position) const override;
    bool isInterior(const CInstancePosition &position) const override;
    bool isWaterPosition(const CInstancePosition &position, float &waterHeight) const override;
    float distanceToBorder(const CInstancePosition &position) const override;
    void getBorders(const CAxisBox &box, std::vector<CBorderEdge> &edges) const override;
    void getBorders(const CInstancePosition &position, std::vector<CBorderEdge> &edges) const override;
    CVector getGlobalPosition(const CInstancePosition &position) const override;
    CDoubleVector getDoubleGlobalPosition(const CInstancePosition &position) const override;
    void refreshLrAround(const CVector &point, float radius) override;
    void refreshLrAroundNow(const CVector &point, float radius) override;

private:
    /// Null for an id out of range.
    const CRetrieverInstance *findInstance(sint32 id) const
    {
        return isIndexOf(id, _Instances) ? &_Instances[id] : nullptr;
    }

    void linkWithSelection(CRetrieverInstance &instance);

    sint32 collectCandidates(const CDoubleVector &point, bool gapKey) const;
    const CSurfaceCandidate &chooseCandidate() const;
    CInstancePosition settleOn(const CSurfaceCandidate &candidate, const CDoubleVector &point) const;

    void resolveSides(CCandidateChain &chain, sint32 instanceId) const;
    void removeDoubledBorders(std::vector<CCandidateChain> &chains, size_t firstNew) const;
    bool isSameBorder(const CCandidateChain &first, const CCandidateChain &second) const;
    bool blocksMovement(const CSurfaceRef &surface) const;
    bool recordMove(const CInstancePosition &start, const CVector &delta, CCollisionScratch &scratch) const;
    CInstancePosition retrieveOutside(const CSurfaceRef &interior, const CVec2 &point, sint32 frameInstance,
                                      float tolerance) const;
    CSurfaceRef followCrossings(CCollisionScratch &scratch, const CVec2 &start, const CVec2 &end, CSurfaceRef surface,
                                sint32 frameInstance, CInstancePosition &restore) const;
    CInstancePosition moveThroughChains(const CInstancePosition &start, CVector target,
                                        CCollisionScratch &scratch) const;

    /// Unloads what is not near, and returns what is near but not loaded, with the centre of an instance of each.
    std::map<uint32, CVector> keepRetrieversAround(const CVector &point, float radius);
    void finishLoad(std::list<CLrLoader>::iterator loader);

    /// Marks the chains that scratches gathered before as out of date.
    void noteWorldChange();

    std::list<CLrLoader> _Loaders;
    mutable CCollisionScratch _Scratch;
    /// Taken from a count shared by every world, so that no two states of any worlds have the same.
    uint64 _WorldState = 0;
    CRetrieverBank *_Bank;
    std::vector<CRetrieverInstance> _Instances;
    mutable CQuadGrid<uint32> _InstanceCells;
    CAxisBox _WorldBox;
    mutable std::vector<uint32> _SkippedInstances;
};

} // namespace KVVESK
