/*
 * Walks a chain's vertices from start to stop, giving each junction of two sub-chains once; _Place
 * selects the sub-chain and _Step counts vertices within it in the direction of travel.
 */
#include "wyx/vesk/chain_vertex_iterator.h"

#include "wyx/vesk/local_retriever.h"

namespace KVVESK
{

// Keeps pointers, so the retriever and its chain must outlive the iterator.
CChainVertexIterator::CChainVertexIterator(const CLocalRetriever &retriever, uint32 chainId)
    : _Retriever(&retriever), _Chain(&retriever.getChain(chainId))
{
}

bool CChainVertexIterator::isAtEnd() const
{
    return _Place >= _Chain->SubChains.size();
}

CChainVertexIterator &CChainVertexIterator::operator++()
{
    if (isAtEnd())
        return *this;

    // A junction is visited as the first vertex of the sub-chain that follows it.
    const size_t vertexCount = _Retriever->getSubChain(_Chain->SubChains[_Place]).Vertices.size();
    const bool isLast = _Place + 1 == _Chain->SubChains.size();
    // Sub-chains of 3 and 4 vertices take 2 and 4 steps, 6 vertices in all.
    if (++_Step >= (isLast ? vertexCount : vertexCount - 1))
    {
        ++_Place;
        _Step = 0;
    }
    return *this;
}

CVector CChainVertexIterator::operator*() const
{
    if (isAtEnd())
        return CVector::Null;
    const uint16 id = _Chain->SubChains[_Place];
    const CSubChain &subChain = _Retriever->getSubChain(id);
    // A backward sub-chain is stored reversed, so step 0 is its last vertex.
    return _Retriever->getSubChainVertex(id, subChain.Forward ? _Step : subChain.Vertices.size() - 1 - _Step);
}

} // namespace KVVESK
