#pragma once

#include "wyx/vesk/edge_quad.h"
#include "wyx/vesk/local_retriever.h"
#include "wyx/vesk/path.h"

#include <vector>

namespace KVVESK
{

class CGlobalRetriever;
class CRetrieverBank;

/// A local retriever placed in the world. Only the transforms heed its orientation: linking and collisions take every
/// instance as unturned. A `retriever` argument is always the instance's own.
class CRetrieverInstance
{
public:
    /// Makes it a free slot.
    void reset();

    /// `orientation` counts quarter turns, counter-clockwise.
    void make(sint32 instanceId, uint32 retrieverId, const CLocalRetriever &retriever, uint8 orientation,
              const CVector &origin);

    void serial(IStream &stream);

    bool isFree() const { return _InstanceId == -1; }
    sint32 getInstanceId() const { return _InstanceId; }
    sint32 getRetrieverId() const { return _RetrieverId; }
    CLocalRetriever::TType getKind() const { return _Kind; }
    bool isInterior() const { return _Kind == CLocalRetriever::Interior; }
    uint8 getOrientation() const { return _Orientation; }
    const CVector &getOrigin() const { return _Origin; }
    /// In the world.
    const CAxisBox &getBox() const { return _Box; }
    const CEdgeQuad &getEdgeQuad() const { return _EdgeQuad; }

    CVector getLocalPosition(const CDoubleVector &world) const;
    CVector getGlobalPosition(const CVector &local) const;
    CDoubleVector getDoubleGlobalPosition(const CVector &local) const;

    // Links

    const std::vector<sint32> &getNeighbours() const { return _Neighbours; }
    /// By border index.
    const std::vector<CBorderLink> &getBorderLinks() const { return _BorderLinks; }
    /// A link that the table lacks is unlinked.
    CBorderLink getBorderLink(uint32 borderIndex) const
    {
        return borderIndex < _BorderLinks.size() ? _BorderLinks[borderIndex] : CBorderLink();
    }

    /// Takes the kind and the number of links from the retriever, if it is loaded.
    void initLinks(const CLocalRetriever &retriever);
    void resetLinks();

    /// Links the border chains that meet end to end, both ways. The two become neighbours even when none does.
    void link(CRetrieverInstance &other, const CRetrieverBank &bank);
    void unlink(sint32 instanceId);
    /// Parts from every neighbour, both ways.
    void unlink(std::vector<CRetrieverInstance> &instances);

    /// Unlinks these entries, adding those that the table lacks.
    void resetBorderChainLinks(const std::vector<uint32> &borderIndices);
    void forceBorderChainLink(uint32 borderIndex, sint32 instance, sint32 borderChain, sint32 chain, sint32 surface);

    /// For an interior: finds the surfaces along its outline, then links its doors to them.
    void initEdgeQuad(const CGlobalRetriever &world);
    void linkEdgeQuad(const CGlobalRetriever &world);

    // Queries

    /// Appends the surfaces above and below the point to the scratch's `SurfaceCandidates`, keyed by their gap to it
    /// when `gapKey` is set and else by their height.
    void retrievePosition(const CDoubleVector &world, const CLocalRetriever &retriever, CCollisionScratch &scratch,
                          bool gapKey) const;

    /// Put the position on the ground.
    void snap(CSurfacePosition &position, const CLocalRetriever &retriever) const;
    void snapToInteriorGround(CSurfacePosition &position, const CLocalRetriever &retriever) const;

    /// As CLocalRetriever::collectCandidateChains, for the outer edges.
    void collectOuterCandidateChains(CCollisionScratch &scratch, const CAxisBox &box, const CVec2 &translation,
                                     const CLocalRetriever &retriever) const;

    /// The path search's record of a surface that exists.
    CPathNodeInfo &getNodeInfo(uint32 surface, const CLocalRetriever &retriever);
    uint16 getNodeCount() const { return _NodeCount; }

private:
    void initNodeInfo(const CLocalRetriever &retriever);
    uint8 getCheckedOrientation(const char *transform) const;
    CDoubleVector toWorld(const CVector &local, const char *transform) const;

    /// Files hold only the count; the records of an instance that was read are made when a search first reaches it.
    std::vector<CPathNodeInfo> _NodeInfo;
    uint16 _NodeCount = 0;

    sint32 _InstanceId = -1;
    sint32 _RetrieverId = -1;
    CLocalRetriever::TType _Kind = CLocalRetriever::Landscape;
    uint8 _Orientation = 0;
    CVector _Origin;
    CAxisBox _Box;
    std::vector<sint32> _Neighbours;
    std::vector<CBorderLink> _BorderLinks;
    CEdgeQuad _EdgeQuad;
};

} // namespace KVVESK
