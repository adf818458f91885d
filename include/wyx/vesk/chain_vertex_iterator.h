#pragma once

#include "wyx/vesk/types.h"

namespace KVVESK
{

class CLocalRetriever;
struct CChain;

/// Walks the vertices of a chain from its first to its last, each once:
/// `for (CChainVertexIterator vertex(retriever, id); !vertex.isAtEnd(); ++vertex)`.
class CChainVertexIterator
{
public:
    CChainVertexIterator(const CLocalRetriever &retriever, uint32 chainId);

    bool isAtEnd() const;
    CChainVertexIterator &operator++();

    /// At full precision; the null vector at the end.
    CVector operator*() const;

private:
    const CLocalRetriever *_Retriever;
    const CChain *_Chain;
    size_t _Place = 0;
    /// How many vertices of the current sub-chain lie behind.
    size_t _Step = 0;
};

} // namespace KVVESK
