/*
 * Joins the border chains of one side into a single line of world vertices, cuts it where the
 * chains of the other side meet, and writes the pieces back as border chains. Once each side has
 * been split at the other's junctions, both have the same number of parts, and part i faces the
 * i-th from the end. Linking comes after applyCuts on both sides, since the border ids are settled
 * there.
 */
#include "vesk/walkmesh_baker/link_side.h"

#include "vesk/walkmesh_baker/geometry.h"
#include "wyx/vesk/chain_vertex_iterator.h"
#include "wyx/vesk/retriever_instance.h"

#include <algorithm>

namespace KVVESK
{

CLinkSide::CLinkSide(CRetrieverInstance &instance, CLocalRetriever &retriever)
    : Instance(instance.getInstanceId()), _Placement(instance), _Retriever(retriever),
      _NextChainId(uint32(retriever.getChains().size()))
{
}

void CLinkSide::appendChain(uint32 chainId)
{
    // The end of the previous chain is the start of this one and is stored once. Chains of 4 and 3
    // vertices give 6, with parts 0 to 3 and 3 to 5.
    if (!Vertices.empty())
        Vertices.pop_back();
    const uint32 first = uint32(Vertices.size());
    for (CChainVertexIterator vertex(_Retriever, chainId); !vertex.isAtEnd(); ++vertex)
        Vertices.push_back(*vertex + _Placement.getOrigin());

    const uint32 borderId = toBorderIndex(_Retriever.getChain(chainId).Right);
    Parts.push_back({chainId, chainId, borderId, first, uint32(Vertices.size() - 1)});
    _FreeBorderIds.push_back(borderId);
}

bool CLinkSide::retraces(const CLinkSide &other) const
{
    constexpr float MaxVertexGap = 0.2f;
    return std::equal(Vertices.begin(), Vertices.end(), other.Vertices.rbegin(),
                      [](const CVector &a, const CVector &b) { return isEqualAbsolute(a, b, MaxVertexGap); });
}

void CLinkSide::splitAtJunctionsOf(const CLinkSide &other)
{
    for (size_t i = 0; i + 1 < other.Parts.size(); ++i)
    {
        // The other side counts from the opposite end: with 6 vertices, its junction at 2 is
        // vertex 3 here.
        const uint32 junction = uint32(Vertices.size()) - 1 - other.Parts[i].LastVertex;
        // Parts stay sorted by FirstVertex and the first starts at 0, so there is a part before
        // the one found, and it holds the junction.
        const auto after = std::ranges::upper_bound(Parts, junction, {}, &CChainPart::FirstVertex);
        CChainPart &head = after[-1];
        if (head.FirstVertex == junction)
            continue;

        CChainPart tail = head;
        tail.Chain = _NextChainId++;
        tail.FirstVertex = head.LastVertex = junction;
        Parts.insert(after, tail);
    }
}

void CLinkSide::applyCuts()
{
    const std::vector<uint32> borderIds = assignBorderIds();
    for (auto first = Parts.begin(); first != Parts.end();)
    {
        const auto end = std::find_if(first, Parts.end(),
                                      [&](const CChainPart &part) { return part.SourceChain != first->SourceChain; });
        if (end - first > 1)
            replaceSource({first, end});
        first = end;
    }

    // A chain that was not cut has a new border id too, which its surface and the tables have yet to learn.
    _Retriever.computeLoopsAndTips();
    _Retriever.refreshBorderTables();
    _Placement.resetBorderChainLinks(borderIds);
}

std::vector<uint32> CLinkSide::assignBorderIds()
{
    // Freed ids are reused from the last to the first, then new ones follow the existing border
    // chains. With 4 and 5 freed, 9 border chains and three parts, the ids are 5, 4 and 9.
    std::vector<uint32> ids(_FreeBorderIds.rbegin(), _FreeBorderIds.rend());
    for (uint32 unused = uint32(_Retriever.getBorderChains().size()); ids.size() < Parts.size(); ++unused)
        ids.push_back(unused);

    for (size_t i = 0; i < Parts.size(); ++i)
    {
        Parts[i].BorderId = ids[i];
        _Retriever.forceBorderChainId(Parts[i].Chain, sint32(ids[i]));
    }
    return ids;
}

void CLinkSide::replaceSource(std::span<const CChainPart> pieces)
{
    const uint32 source = pieces.front().SourceChain;
    std::vector<CChainReplacement> replacements;
    for (const CChainPart &piece : pieces)
    {
        replacements.push_back({sint32(piece.Chain), _Retriever.getChain(source).Left, toBorderCode(piece.BorderId)});
        for (uint32 vertex = piece.FirstVertex; vertex <= piece.LastVertex; ++vertex)
            replacements.back().Vertices.push_back(Vertices[vertex] - _Placement.getOrigin());
    }
    _Retriever.replaceChain(source, replacements);
}

void CLinkSide::link(const CChainPart &part, const CLinkSide &other, const CChainPart &otherPart)
{
    // Sets this side's entry only; the other direction takes a call on the other side. The source
    // chain can still be asked for its Left after a cut, as the first piece keeps its id.
    _Placement.forceBorderChainLink(part.BorderId, sint32(other.Instance), sint32(otherPart.BorderId),
                                    sint32(otherPart.Chain), other._Retriever.getChain(otherPart.SourceChain).Left);
}

} // namespace KVVESK
