#pragma once

#include "wyx/vesk/types.h"

#include <span>
#include <vector>

namespace KVVESK
{

class CLocalRetriever;
class CRetrieverInstance;

/// A piece of a border chain.
struct CChainPart
{
    /// The id that it will have: the first piece keeps that of its source.
    uint32 Chain = 0;
    uint32 SourceChain = 0;
    uint32 BorderId = 0;
    /// In its side's vertices. Both belong to it.
    uint32 FirstVertex = 0;
    uint32 LastVertex = 0;
};

/// One zone's view of a stretch of border that is being linked again. The other side runs the opposite way.
/// Nothing in the retriever or the instance changes before applyCuts.
class CLinkSide
{
public:
    uint32 Instance;
    /// In the world.
    std::vector<CVector> Vertices;
    std::vector<CChainPart> Parts;

    CLinkSide(CRetrieverInstance &instance, CLocalRetriever &retriever);

    /// The chain must start where the one before it stops.
    void appendChain(uint32 chainId);

    // These two need sides with the same number of vertices.
    bool retraces(const CLinkSide &other) const;
    void splitAtJunctionsOf(const CLinkSide &other);

    /// Makes each part a border chain of the retriever, with an entry in the instance that is not linked yet.
    void applyCuts();
    void link(const CChainPart &part, const CLinkSide &other, const CChainPart &otherPart);

private:
    std::vector<uint32> assignBorderIds();
    void replaceSource(std::span<const CChainPart> pieces);

    CRetrieverInstance &_Placement;
    CLocalRetriever &_Retriever;
    uint32 _NextChainId;
    std::vector<uint32> _FreeBorderIds;
};

} // namespace KVVESK
