/*
 * Builds the surfaces and chains of a local retriever and keeps their references to each other in
 * step. Ids are positions in the vectors. Surfaces come first, since addChain turns down a chain
 * that names a surface not yet there; once the chains are in, collectBorderChains numbers those on
 * the border, and updateChainIds then carries the new codes into the lists of the surfaces.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>

namespace KVVESK
{

namespace
{

/// Links across borders and doors name a surface in 16 bits, of which NoIndex means none.
constexpr size_t MaxSurfaceCount = NoIndex;

bool fallTogether(const CVector &a, const CVector &b)
{
    // Compares what will be stored, so two points that differ only by less than the compression
    // can express count as one.
    return CCompressedPoint::pack(a) == CCompressedPoint::pack(b);
}

sint32 refuseChain(const char *reason)
{
    kvwarning("in KVVESK::CLocalRetriever::addChain()");
    kvwarning("%s", reason);
    return -1;
}

} // namespace

sint32 CLocalRetriever::appendSurface(uint8 normalQuanta, uint8 orientationQuanta, uint8 material, uint8 character,
                                      uint8 level, bool isUnderWater, float waterHeight, bool clusterHint,
                                      const CVector &center, const CSurfaceQuadTree &quadTree, sint8 quantHeight)
{
    // The highest id is one below NoIndex, so a link can never mistake a real surface for none.
    if (_Surfaces.size() >= MaxSurfaceCount)
        throw KVMISC::Exception("in KVVESK::CLocalRetriever::appendSurface(): reached the maximum number of surfaces");

    // Quanta 0 and 1 make a floor, 2 a wall and anything above a ceiling, so exactly one of the
    // three flags is set below.
    constexpr uint8 WallQuanta = 2;
    CRetrieverSurface surface{.NormalQuanta = normalQuanta,
                              .OrientationQuanta = orientationQuanta,
                              .Material = material,
                              .Character = character,
                              .Level = level,
                              .QuantHeight = quantHeight,
                              .IsFloor = normalQuanta < WallQuanta,
                              .IsCeiling = WallQuanta < normalQuanta,
                              .Flags = CRetrieverSurface::CommonFlags,
                              .WaterHeight = waterHeight,
                              .QuadTree = quadTree,
                              .Center = center};
    surface.Flags |= surface.IsFloor     ? CRetrieverSurface::FloorFlag
                     : surface.IsCeiling ? CRetrieverSurface::CeilingFlag
                                         : CRetrieverSurface::WallFlag;
    if (isUnderWater)
        surface.Flags |= CRetrieverSurface::UnderWaterFlag;
    if (clusterHint)
        surface.Flags |= CRetrieverSurface::ClusterHintFlag;

    _Surfaces.push_back(std::move(surface));
    return sint32(_Surfaces.size() - 1);
}

/// Keeps both ends, and the last of each other run of points that compress alike. Empty when all of them do.
std::vector<CVector> CLocalRetriever::mergeCoincidentPoints(const std::vector<CVector> &vertices)
{
    if (vertices.size() < 2)
        return {};

    std::vector<CVector> kept{vertices.front()};
    for (size_t i = 1; i + 1 < vertices.size(); ++i)
    {
        // For a, a, b, b, c the second a equals the last one kept and the first b equals its
        // successor, which leaves a, b, c.
        if (!fallTogether(vertices[i], kept.back()) && !fallTogether(vertices[i], vertices[i + 1]))
            kept.push_back(vertices[i]);
    }
    // A closed loop a, b, a passes, as its end is compared with b and not with the start.
    if (fallTogether(kept.back(), vertices.back()))
        return {};
    kept.push_back(vertices.back());
    return kept;
}

/// Reports a side that is no surface, and throws when the id does not fit.
bool CLocalRetriever::acceptsChain(size_t chainId, sint32 left, sint32 right) const
{
    const sint32 surfaceCount = sint32(_Surfaces.size());
    if (left >= surfaceCount)
        kverror("left surface id MUST be id<%d (id=%d)", surfaceCount, left);
    if (right >= surfaceCount)
        kverror("right surface id MUST be id<%d (id=%d)", surfaceCount, right);
    if (chainId >= MaxIdCount)
    {
        constexpr const char *Message = "in KVVESK::CLocalRetriever::addChain(): reached the maximum number of chains";
        kverror("%s", Message);
        throw KVMISC::Exception(Message);
    }
    // Sides below 0 are accepted: they stand for no surface or for a border.
    return left < surfaceCount && right < surfaceCount;
}

sint32 CLocalRetriever::addChain(const std::vector<CVector> &vertices, sint32 left, sint32 right)
{
    if (vertices.size() < 2)
        return refuseChain("The chain has less than 2 vertices");
    const std::vector<CVector> merged = mergeCoincidentPoints(vertices);
    if (merged.empty())
        return refuseChain("The chain was snapped to a single point");

    const sint32 id = sint32(_Chains.size());
    // All checks come before the first change, so a refused chain leaves the retriever as it was.
    if (!acceptsChain(id, left, right))
        return -1;

    // Each surface notes the chain together with what lies on its other side. For left 3 and right
    // 7, surface 3 gets 7 and surface 7 gets 3.
    if (left >= 0)
        _Surfaces[left].Chains.push_back({id, right});
    if (right >= 0)
        _Surfaces[right].Chains.push_back({id, left});

    std::vector<uint32> noFreeIds;
    try
    {
        _Chains.emplace_back().make(merged, left, right, _SubChains, uint16(id), _SubChains3f, noFreeIds);
    }
    catch (...)
    {
        // The chain is already in _Chains when make throws, so the tables are brought into line
        // with what is there before the error goes on.
        rebuildCrossingRecords();
        throw;
    }
    // Without free ids the new sub-chains come last, and no other sub-chain with vertices has this parent.
    _ChainSides.resize(_Chains.size());
    _ChainSides.back() = {_Chains.back().Left, _Chains.back().Right};
    _CrossingRecords.resize(_SubChains.size());
    for (const uint16 subChain : _Chains.back().SubChains)
    {
        _CrossingRecords[subChain] = makeCrossingRecord(_SubChains[subChain]);
        // One new sub-chain can clear the flag but never set it again.
        _BoxesHoldVertices &= _SubChains[subChain].boxHoldsVertices();
    }
    return id;
}

void CLocalRetriever::collectBorderChains()
{
    _BorderChains.clear();
    for (size_t id = 0; id < _Chains.size(); ++id)
    {
        if (!_Chains[id].isBorderChain())
            continue;
        // The code holds the position in _BorderChains, not the chain id: if chains 2 and 5 are on
        // the border, they get the codes of 0 and 1. The links of an instance are looked up by
        // that position.
        _Chains[id].Right = toBorderCode(uint32(_BorderChains.size()));
        _BorderChains.push_back(uint16(id));
    }
    // The right sides have just changed, and _ChainSides holds copies of them. The lists of the
    // surfaces keep the old codes until updateChainIds runs.
    rebuildCrossingRecords();
}

void CLocalRetriever::updateChainIds()
{
    for (sint32 surface = 0; surface < sint32(_Surfaces.size()); ++surface)
    {
        for (CSurfaceChainRef &entry : _Surfaces[surface].Chains)
        {
            const CChain &chain = _Chains[entry.Chain];
            if (chain.Left == surface || chain.Right == surface)
            {
                // Takes the side afresh from the chain, which is the authority. An entry whose
                // chain does not touch this surface is reported below and left as it is.
                entry.Surface = chain.getOtherSide(surface);
                continue;
            }
            kvwarning("in KVVESK::CLocalRetriever::updateEdgesOnSurfaces()");
            kverror("Can't find back point to surface %d on chain %d", surface, entry.Chain);
        }
    }
}

void CLocalRetriever::translate(const CVector &offset)
{
    for (CSubChain &subChain : _SubChains)
        subChain.translate(offset);
    // Computed afresh over all sub-chains, so unlike in addChain the flag can become true again.
    _BoxesHoldVertices = std::ranges::all_of(_SubChains, &CSubChain::boxHoldsVertices);
    for (CRetrieverSurface &surface : _Surfaces)
    {
        surface.Center += offset;
        surface.QuadTree.translate(offset);
    }
}

} // namespace KVVESK
