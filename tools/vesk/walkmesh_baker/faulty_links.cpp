/*
 * Relinks the border chains of neighbouring zones that were cut at different places. Unlinked
 * chains are gathered per instance with their ends in the world, joined end to end into sequences,
 * and paired with a neighbour's sequence that runs the opposite way. Both sides of a pair are then
 * cut at each other's junctions and linked part by part. Chains and sequences refer to each other
 * by position, so the lists must keep their order once joined.
 */
#include "vesk/walkmesh_baker/faulty_links.h"

#include "vesk/walkmesh_baker/link_side.h"
#include "vesk/walkmesh_baker/zone_names.h"
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/retriever_bank.h"
#include "wyx/vesk/retriever_instance.h"

#include <algorithm>
#include <cmath>

namespace KVVESK
{

namespace
{

// One tolerance for joining chains, for facing sequences and for nearness to a grid line. A gap of
// exactly this size is already too wide.
constexpr double MaxEndGap = 0.1;

/// Where four zones meet. A border that reaches a corner of its zone goes on along another neighbour, whose stretch
/// of border is matched apart: a sequence round the corner would face no single neighbour's.
bool isAtZoneCorner(const CDoubleVector &point)
{
    // The remainder is the signed distance to the nearest multiple, so it works on both sides of a
    // line and below zero. With a side of 160, 159.95 would give -0.05.
    const auto isOnGridLine = [](double coordinate)
    { return std::abs(std::remainder(coordinate, double(ZoneSide))) < MaxEndGap; };
    return isOnGridLine(point.x) && isOnGridLine(point.y);
}

/// The chain that starts nearest to where chain `from` stops, or -1.
sint32 findFollower(const std::vector<CFaultyChain> &chains, size_t from)
{
    sint32 best = -1;
    double bestGap = MaxEndGap;
    for (size_t other = 0; other < chains.size(); ++other)
    {
        if (best >= 0 && chains[best].PreviousChain >= 0)
            break;
        const double gap = (chains[from].Stop - chains[other].Start).norm();
        // A chain whose own ends meet must not follow itself. Of equal gaps the earlier chain
        // stays.
        if (other != from && gap < bestGap)
        {
            best = sint32(other);
            bestGap = gap;
        }
    }
    return best;
}

CChainSequence followChains(const std::vector<CFaultyChain> &chains, sint32 first)
{
    CChainSequence sequence{.Start = chains[first].Start};
    // Where the border touches itself, the walk can come back to a chain that it has.
    for (sint32 chain = first; chain >= 0 && std::ranges::count(sequence.Chains, uint32(chain)) == 0;
         chain = chains[chain].NextChain)
    {
        sequence.Chains.push_back(uint32(chain));
        // Overwritten by each chain, so that the stop of the last one remains.
        sequence.Stop = chains[chain].Stop;
    }
    return sequence;
}

void joinChains(CFaultyInstance &record)
{
    std::vector<CFaultyChain> &chains = record.Chains;
    for (size_t chain = 0; chain < chains.size(); ++chain)
    {
        // Without a follower the sequence ends at the corner, and the chain beyond it is not tied
        // to this one.
        if (isAtZoneCorner(chains[chain].Stop))
            continue;
        chains[chain].NextChain = findFollower(chains, chain);
        if (chains[chain].NextChain >= 0)
            chains[chains[chain].NextChain].PreviousChain = sint32(chain);
    }
    // Heads can be told only when all chains are joined: if chain 1 stops where chain 0 starts,
    // chain 0 learns of its predecessor after its own turn.
    for (size_t chain = 0; chain < chains.size(); ++chain)
    {
        if (chains[chain].PreviousChain < 0)
            record.Sequences.push_back(followChains(chains, sint32(chain)));
    }
}

// Each zone has its own surface on the left of its border, so the two run in opposite directions:
// one from (0,0) to (10,0) faces one from (10,0) to (0,0).
bool faceEachOther(const CChainSequence &a, const CChainSequence &b)
{
    return !a.isMatched() && !b.isMatched() && (a.Start - b.Stop).norm() < MaxEndGap &&
           (a.Stop - b.Start).norm() < MaxEndGap;
}

/// Gives both sides the same cuts, in memory only. Returns why that cannot be done, or null.
const char *alignSides(CLinkSide &a, CLinkSide &b)
{
    if (a.Vertices.size() != b.Vertices.size())
        return "mismatching number of vertices";
    if (!a.retraces(b))
        return "some vertices don't match";
    // Each side takes over the cuts of the other. Where one is cut at 4 and the other at 7 along a
    // stretch of 10, both should end with parts of 4, 3 and 3.
    b.splitAtJunctionsOf(a);
    a.splitAtJunctionsOf(b);
    return a.Parts.size() == b.Parts.size() ? nullptr : "chain splitting failed";
}

class CLinkRepair
{
public:
    CLinkRepair(std::vector<CRetrieverInstance> &instances, CRetrieverBank &bank, bool verbose)
        : _Instances(instances), _Bank(bank), _Verbose(verbose)
    {
    }

    CLocalRetriever &getRetriever(const CFaultyInstance &record) const
    {
        // The instance id serves as a position in the list; at() throws when it is out of range.
        return _Bank.getRetriever(_Instances.at(record.Instance).getRetrieverId());
    }

    void repairBetween(CFaultyInstance &a, CFaultyInstance &b) const
    {
        for (CChainSequence &sequence : a.Sequences)
        {
            const auto facing = std::ranges::find_if(b.Sequences, [&](const CChainSequence &candidate)
                                                     { return faceEachOther(sequence, candidate); });
            if (facing == b.Sequences.end())
                continue;
            // Both sequences are marked before the rebuild, whether or not it succeeds. When the
            // same two instances come up from the other side, the pair is not tried again.
            sequence.OtherInstance = sint32(b.Instance);
            sequence.OtherSequence = sint32(facing - b.Sequences.begin());
            facing->OtherInstance = sint32(a.Instance);
            // The sequence is a reference into the vector, so its address gives its position.
            facing->OtherSequence = sint32(&sequence - a.Sequences.data());
            rebuild(makeSide(a, sequence), makeSide(b, *facing));
        }
    }

private:
    CLinkSide makeSide(const CFaultyInstance &record, const CChainSequence &sequence) const
    {
        CLinkSide side(_Instances.at(record.Instance), getRetriever(record));
        // The sequence holds positions in the record's list; the side needs the retriever's own
        // chain ids.
        for (const uint32 chain : sequence.Chains)
            side.appendChain(record.Chains[chain].Chain);
        return side;
    }

    void rebuild(CLinkSide a, CLinkSide b) const
    {
        if (const char *reason = alignSides(a, b))
        {
            kvwarning("Couldn't reconstruct link between %d and %d, %s", a.Instance, b.Instance, reason);
            return;
        }
        // Both sides are cut before any linking, since each link names a part of either side.
        a.applyCuts();
        b.applyCuts();

        for (size_t i = 0; i < a.Parts.size(); ++i)
        {
            const CChainPart &partA = a.Parts[i];
            // The sides run in opposite directions, so the parts pair up from opposite ends: of
            // three, part 0 goes with part 2. The index stays in range because alignSides() has
            // found equal counts.
            const CChainPart &partB = b.Parts[b.Parts.size() - 1 - i];
            a.link(partA, b, partB);
            b.link(partB, a, partA);
            if (_Verbose)
            {
                kvinfo("Fixed: link between %d/%d and %d/%d => %d/%d - %d/%d", a.Instance, partA.SourceChain,
                       b.Instance, partB.SourceChain, a.Instance, partA.Chain, b.Instance, partB.Chain);
            }
        }
    }

    std::vector<CRetrieverInstance> &_Instances;
    CRetrieverBank &_Bank;
    bool _Verbose;
};

} // namespace

CFaultyInstance::CFaultyInstance(const CRetrieverInstance &instance, const CLocalRetriever &retriever,
                                 const std::vector<uint32> &unlinkedBorders)
    : Instance(instance.getInstanceId())
{
    const CDoubleVector origin = instance.getOrigin();
    for (const uint32 border : unlinkedBorders)
    {
        const uint16 chain = retriever.getBorderChain(border);
        // The range check comes first, because the other two look the chain up. A border is passed
        // over too when its chain does not name it back or has no subchains.
        if (!isIndexOf(chain, retriever.getChains()) || retriever.getChain(chain).Right != toBorderCode(border) ||
            retriever.getChain(chain).SubChains.empty())
            continue;
        // Moved by the instance's origin, so that ends from different zones can be compared
        // directly.
        Chains.push_back(
            {chain, origin + retriever.getChainStartPoint(chain), origin + retriever.getChainStopPoint(chain)});
    }
}

void fixFaultyLinks(TFaultyInstances &faulty, std::vector<CRetrieverInstance> &instances, CRetrieverBank &bank,
                    bool verbose)
{
    // Every record needs its sequences before the first repair, which searches those of the
    // neighbour as well.
    for (auto &[id, record] : faulty)
        joinChains(record);

    const CLinkRepair repair(instances, bank, verbose);
    for (auto &[id, record] : faulty)
    {
        for (const sint32 neighbour : instances.at(id).getNeighbours())
        {
            if (const auto other = faulty.find(neighbour); other != faulty.end())
                repair.repairBetween(record, other->second);
        }
    }

    // Comes after all repairs, since an instance's chains may be cut again for each of its
    // neighbours.
    for (const auto &[id, record] : faulty)
        repair.getRetriever(record).buildCollisionChainGrid();
}

} // namespace KVVESK
