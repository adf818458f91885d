#pragma once

#include "vesk/walkmesh_baker/fixed64.h"
#include "wyx/vesk/quad_grid.h"

#include <map>
#include <optional>
#include <vector>

namespace KVVESK
{

class CLocalRetriever;

/// Cuts a copy of a retriever's chains wherever they cross, until they meet at their ends only, and keeps the loops of
/// the surfaces in step. It works in fixed point, and reports all that it does on the information log.
class CSurfaceSplitter
{
public:
    struct CSurfaceId
    {
        /// The default is no surface.
        uint16 Instance = NoIndex;
        uint16 Surface = NoIndex;
        uint16 SubSurface = 0;

        auto operator<=>(const CSurfaceId &) const = default;
    };

    struct CEdgeId
    {
        uint32 Chain = 0;
        /// The index of its first vertex.
        uint32 Edge = 0;
    };

    struct CChain
    {
        uint32 Id = 0;
        CSurfaceId Left;
        CSurfaceId Right;
        std::vector<CFixedVector> Vertices;
        /// Each edge's entry in the grid.
        std::vector<CQuadGrid<CEdgeId>::CIterator> Edges;
        /// Neither split, nor a reason to split another.
        bool DontSplit = false;
    };

    struct CLoop
    {
        CSurfaceId Surface;
        std::vector<uint32> Chains;
    };

    struct CSurface
    {
        CSurfaceId Id;
        std::vector<CLoop> Loops;
    };

    /// Starts again from the retriever, whose chains keep their numbers as ids.
    void build(const CLocalRetriever &retriever);
    void splitChains();
    /// Splits at the first crossing along the chain, if there is one; `chain` is then gone.
    void splitChain(const CChain &chain, uint32 &intersectionCount);

    /// Ids are never used twice.
    uint32 addChain(const CSurfaceId &left, const CSurfaceId &right, std::vector<CFixedVector> vertices,
                    bool dontSplit);
    /// `newIds` run in the direction of the chain that they replace.
    void replaceChain(uint32 chainId, const std::vector<uint32> &newIds);
    /// Takes the chain out of the loops, and keeps it.
    void unlinkChain(uint32 chainId);

    /// Whether a0-a1, without its start, meets b0-b1: at `point`, which is the fraction `t` of the way to a1.
    static bool intersect(const CFixedVector &a0, const CFixedVector &a1, const CFixedVector &b0,
                          const CFixedVector &b1, CFixedVector &point, CFixed64 &t);

    const std::map<CSurfaceId, CSurface> &getSurfaces() const { return _Surfaces; }
    const std::map<uint32, CChain> &getChains() const { return _Chains; }

    void dump() const;

private:
    struct CCrossing
    {
        CEdgeId Other;
        CFixedVector Point;
        CFixed64 Fraction;
    };

    std::optional<CCrossing> findFirstCrossing(const CChain &chain, uint32 edge, uint32 &intersectionCount);
    std::optional<CCrossing> findCrossing(const CChain &chain, uint32 edge, const CEdgeId &otherEdge) const;
    void splitInTwo(const CChain &chain, uint32 edge, const CFixedVector &point, bool headIsFinal);
    void splitAroundLoop(const CChain &chain, uint32 edge, const CEdgeId &collidingEdge, const CFixedVector &point);
    void replaceInLoops(const CSurfaceId &surface, uint32 chainId, const std::vector<uint32> &newIds);
    void dumpChain(uint32 chainId, std::optional<CSurfaceId> walkedFrom = {}) const;

    std::map<CSurfaceId, CSurface> _Surfaces;
    std::map<uint32, CChain> _Chains;
    uint32 _NextChainId = 0;
    CQuadGrid<CEdgeId> _Edges;
};

} // namespace KVVESK
