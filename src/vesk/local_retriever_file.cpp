/*
 * Reads and writes a retriever through one routine, and after reading tests the indices by which
 * its tables refer to each other. Other methods index these tables directly and rely on those
 * tests. Reading goes in a fixed order: old content is cleared, the tables are read, the checks
 * run, the crossing records are rebuilt, and only then is the retriever marked as loaded. Writing
 * runs no checks.
 */
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <cmath>

namespace KVVESK
{

namespace
{

// For links that may be absent: NoIndex passes as "none", and any other value must exist in the
// table.
template <class Table>
bool isUnsetOrIndexOf(uint16 index, const Table &table)
{
    return index == NoIndex || index < table.size();
}

template <class Indices, class Table>
bool areIndicesOf(const Indices &indices, const Table &table)
{
    // Widening to sint64 lets one test serve index types of any sign and width: a negative index
    // stays negative and a large unsigned one stays large.
    return std::ranges::all_of(indices, [&table](sint64 index) { return isIndexOf(index, table); });
}

/// Every negative value is a side without a surface.
bool isSide(sint32 side, const std::vector<CRetrieverSurface> &surfaces)
{
    // The size is made signed first. Compared with an unsigned size, -1 would turn into a huge
    // number and a chain with an open side would be refused.
    return side < sint64(surfaces.size());
}

} // namespace

void CTipChain::serial(IStream &stream)
{
    stream.serial(Chain, Start);
}

void CRetrieverTip::serial(IStream &stream)
{
    stream.serial(Point, Chains);
}

void CInteriorFace::serial(IStream &stream)
{
    stream.serial(Vertices, Surface);
}

void CLocalRetriever::serial(IStream &stream)
{
    // The tables are read without any branch for earlier layouts, so an older stream is refused
    // before a member is touched. A change to the order or set of the serialised fields needs a
    // higher number here.
    constexpr uint32 Version = 4;
    if (stream.serialClassVersion(Version) < Version)
        throw KVMISC::EOlderStream(stream);
    if (!stream.isReading())
    {
        serialTables(stream);
        _Loaded = true;
        return;
    }

    clear();
    try
    {
        serialTables(stream);
        // Chains name their sub-chains by uint16 ids, so the sizes are limited before any index is
        // looked at.
        stream.checkData(std::max({_Chains.size(), _SubChains.size(), _Surfaces.size()}) <= MaxIdCount,
                         "too many chains or surfaces");
        // An instance takes its place in the world from the box, and a world cannot hold one at no number.
        const auto isFinite = [](const CVector &v)
        { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
        stream.checkData(isFinite(_Box.getCenter()) && isFinite(_Box.getHalfSize()), "the box is not a finite number");
        checkChains(stream);
        checkSurfaces(stream);
        checkInterior(stream);
    }
    catch (...)
    {
        // The records are rebuilt on this way out too, from whatever the tables hold by now.
        // `_Loaded` is not set, and the caller gets the exception.
        rebuildCrossingRecords();
        throw;
    }
    rebuildCrossingRecords();
    _Loaded = true;
}

void CLocalRetriever::serialTables(IStream &stream)
{
    // The order of the arguments is the layout of the stream, for reading and writing alike.
    stream.serial(_Chains, _SubChains, _SubChains3f, _Surfaces, _Tips, _BorderChains, _ChainGrid, _Box, _Type);
    // Any type other than Interior becomes Landscape, so the rest of the code has two cases to
    // tell apart. This also happens to the member when writing.
    if (_Type != Interior)
        _Type = Landscape;
    stream.serial(_OuterEdgeMesh, _InteriorVertices, _InteriorFaces, _FaceGrid, _Id);
}

void CLocalRetriever::checkChains(const IStream &stream) const
{
    const auto agree = [](const CSubChain &compressed, const CSubChain3f &full)
    { return compressed.Vertices.size() == full.Vertices.size(); };
    // The full-precision table may be missing as a whole. If present, it must have as many
    // sub-chains as the compressed one, and each pair as many vertices, because one vertex index
    // is used for both.
    stream.checkData(_SubChains3f.empty() || std::ranges::equal(_SubChains, _SubChains3f, agree),
                     "the two tables of sub-chains differ");
    stream.checkData(_ChainGrid.fits(_SubChains), "the chain grid has no such edge");

    // A sub-chain that was released has no vertices, and nothing else in it has a meaning.
    for (const CSubChain &subChain : _SubChains)
        stream.checkData(subChain.Vertices.empty() || subChain.Parent < _Chains.size(), "a sub-chain has no parent");

    for (const CChain &chain : _Chains)
    {
        stream.checkData(isSide(chain.Left, _Surfaces) && isSide(chain.Right, _Surfaces),
                         "a chain has no such surface");
        // A sub-chain in use needs at least one edge. getLoopPolygons takes the vertex count less
        // one, which would wrap round for an empty one.
        for (const uint16 id : chain.SubChains)
            stream.checkData(id < _SubChains.size() && _SubChains[id].Vertices.size() >= 2,
                             "a chain has no such sub-chain");
    }

    // A border may have lost its chain and hold NoIndex, but a tip must name a real chain.
    for (const uint16 id : _BorderChains)
        stream.checkData(isUnsetOrIndexOf(id, _Chains), "a border has no such chain");
    for (const CRetrieverTip &tip : _Tips)
        for (const CTipChain &end : tip.Chains)
            stream.checkData(isIndexOf(end.Chain, _Chains), "a tip has no such chain");
}

void CLocalRetriever::checkSurfaces(const IStream &stream) const
{
    for (const CRetrieverSurface &surface : _Surfaces)
    {
        for (const CSurfaceChainRef &entry : surface.Chains)
            stream.checkData(isIndexOf(entry.Chain, _Chains) && isSide(entry.Surface, _Surfaces),
                             "a surface has no such chain or neighbour");
        // Entries are indices into this surface's own chains, not into the retriever's table;
        // those chains have just been checked above.
        for (const CSurfaceLoop &loop : surface.Loops)
            stream.checkData(areIndicesOf(loop.Entries, surface.Chains), "a loop has no such chain");
    }
}

void CLocalRetriever::checkInterior(const IStream &stream) const
{
    for (const COuterEdgeLink &link : _OuterEdgeMesh.getLinks())
    {
        // Each of the three ids may be unset independently of the others.
        stream.checkData(isUnsetOrIndexOf(link.BorderChainId, _BorderChains) &&
                             isUnsetOrIndexOf(link.ChainId, _Chains) && isUnsetOrIndexOf(link.SurfaceId, _Surfaces),
                         "a door has no such chain or surface");
    }
    for (const CInteriorFace &face : _InteriorFaces)
    {
        stream.checkData(areIndicesOf(face.Vertices, _InteriorVertices), "a face has no such vertex");
        stream.checkData(face.Surface == CInteriorFace::NoSurfaceId || face.Surface < _Surfaces.size(),
                         "a face has no such surface");
    }
    // findFaceHeight uses the numbers from the grid as indices without a test of its own.
    stream.checkData(_FaceGrid.fits(_InteriorFaces.size()), "the face grid has no such face");
}

} // namespace KVVESK
