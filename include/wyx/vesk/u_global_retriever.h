#pragma once

#include "wyx/vesk/position.h"

#include <string>
#include <vector>

namespace KVVESK
{

class CRetrieverBank;

/// While not 0, every retrieval logs its outcome. Also the console variable of that name.
extern uint32 VeskRetrieveVerbose;

/// A segment of a boundary, in the world.
struct CBorderEdge
{
    enum TKind : uint8
    {
        Wall,
        BetweenSurfaces,
        RetrieverBorder,
        Waterline,
        OuterWall,
        OuterDoor
    };

    CVector Start;
    CVector End;
    TKind Kind = Wall;
};

/// The walkable world as a game sees it. For a position without a valid instance every query gives its neutral answer:
/// -1, false, 0, an empty text, or the estimation unchanged. One thread at a time may use it.
class UGlobalRetriever
{
public:
    /// Reads a ".gr" file of the search paths; `bank` must outlive every use of the result but its deletion. Throws
    /// EPathNotFound for an unknown name and EStream for a damaged file, and returns null when the file does not open.
    static UGlobalRetriever *createGlobalRetriever(const std::string &fileName, CRetrieverBank *bank);
    /// Does nothing for null.
    static void deleteGlobalRetriever(UGlobalRetriever *retriever);

    virtual ~UGlobalRetriever() = default;

    /// Always false.
    virtual bool reservedCheck(uint32 first, uint32 second) const = 0;

    virtual const CAxisBox &getWorldBox() const = 0;
    /// In the instance's frame.
    virtual float getSurfaceHeight(const CInstancePosition &position) const = 0;

    virtual const std::string &getIdentifier(const CInstancePosition &position) const = 0;
    /// The index of the first retriever of that identifier.
    virtual sint32 findRetriever(const std::string &identifier) const = 0;
    virtual sint32 getRetrieverId(const CInstancePosition &position) const = 0;

    /// Places that retriever and links it to the instances around it.
    virtual bool buildInstance(const std::string &identifier, const CDoubleVector &origin, sint32 &instanceId) = 0;
    /// Only unlinks it: the instance can still be retrieved.
    virtual void removeInstance(sint32 instanceId) = 0;

    virtual sint32 getMaterial(const CInstancePosition &position) const = 0;

    /// The ground nearest in height to the point, an interior being preferred by 6 m. The threshold is not used.
    virtual CInstancePosition retrievePosition(const CDoubleVector &point, double threshold) const = 0;
    virtual CInstancePosition retrievePosition(const CVector &point, float threshold) const = 0;
    virtual CInstancePosition retrievePosition(const CDoubleVector &point) const = 0;
    virtual CInstancePosition retrievePosition(const CVector &point) const = 0;

    /// See the operations of CLocalRetriever.
    virtual bool testPosition(const CInstancePosition &position) const = 0;
    virtual bool insurePosition(CInstancePosition &position) const = 0;

    virtual bool isInterior(const CInstancePosition &position) const = 0;
    /// `waterHeight` is set for a dry surface too.
    virtual bool isWaterPosition(const CInstancePosition &position, float &waterHeight) const = 0;
    virtual float distanceToBorder(const CInstancePosition &position) const = 0;

    /// Replace `edges` by the boundaries near the box, or within 50 m of the position.
    virtual void getBorders(const CAxisBox &box, std::vector<CBorderEdge> &edges) const = 0;
    virtual void getBorders(const CInstancePosition &position, std::vector<CBorderEdge> &edges) const = 0;

    virtual CVector getGlobalPosition(const CInstancePosition &position) const = 0;
    virtual CDoubleVector getDoubleGlobalPosition(const CInstancePosition &position) const = 0;

    /// With a bank that loads on demand, keep the retrievers near the point and drop the others. The first reads in the
    /// background and takes in one finished file a call; the second reads at once. A damaged file throws EStream.
    virtual void refreshLrAround(const CVector &point, float radius) = 0;
    virtual void refreshLrAroundNow(const CVector &point, float radius) = 0;
};

} // namespace KVVESK
