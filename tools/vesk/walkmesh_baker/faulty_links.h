#pragma once

#include "wyx/vesk/types.h"

#include <map>
#include <vector>

// Each zone cuts its edge into chains where its own surfaces change. Where two neighbours disagree on the cuts, their
// chains do not meet end to end and stay unlinked until both are cut at the places of either.
namespace KVVESK
{

class CLocalRetriever;
class CRetrieverBank;
class CRetrieverInstance;

/// A border chain that is not linked. Its ends are in the world.
struct CFaultyChain
{
    uint32 Chain = 0;
    CDoubleVector Start;
    CDoubleVector Stop;
    /// Positions in the instance's list of faulty chains, or -1.
    sint32 PreviousChain = -1;
    sint32 NextChain = -1;
};

/// Faulty chains that follow one another.
struct CChainSequence
{
    /// Positions in the instance's list of faulty chains.
    std::vector<uint32> Chains;
    CDoubleVector Start;
    CDoubleVector Stop;
    /// The sequence that runs back along this one, or -1.
    sint32 OtherInstance = -1;
    sint32 OtherSequence = -1;

    bool isMatched() const { return OtherInstance >= 0; }
};

struct CFaultyInstance
{
    uint32 Instance;
    std::vector<CFaultyChain> Chains;
    std::vector<CChainSequence> Sequences;

    CFaultyInstance(const CRetrieverInstance &instance, const CLocalRetriever &retriever,
                    const std::vector<uint32> &unlinkedBorders);
};

/// By instance id.
using TFaultyInstances = std::map<uint32, CFaultyInstance>;

/// Cuts and links the sequences that face each other. A pair whose vertices differ is warned of and left as it is.
void fixFaultyLinks(TFaultyInstances &faulty, std::vector<CRetrieverInstance> &instances, CRetrieverBank &bank,
                    bool verbose);

} // namespace KVVESK
