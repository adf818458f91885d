#include "mrm_build_steps.h"

#include <algorithm>
#include <bit>
#include <span>

namespace KV3D
{

namespace
{

using CWedge = CMRMMeshFinal::CWedge;

struct CWedgeHash
{
    sint32 NumAttributes;

    size_t operator()(const CWedge &wedge) const
    {
        uint64 hash = 0;
        const auto mix = [&hash](const CVector &vector)
        {
            // The addition turns -0 into 0, which it equals.
            for (const float value : {vector.x, vector.y, vector.z})
                hash = (std::rotl(hash, 23) ^ std::bit_cast<uint32>(value + 0.f)) * 0x9E3779B97F4A7C15;
        };
        mix(wedge.Position);
        for (sint32 attribute = 0; attribute < NumAttributes; ++attribute)
            mix(wedge.Attributes[attribute].toVector());
        return hash;
    }
};

/// The wedges numbered so far, found by value. The table holds only their numbers, so that each is stored once.
class CWedgeTable
{
public:
    CWedgeTable(std::vector<CWedge> &wedges, sint32 numAttributes, size_t expected)
        : _Wedges(wedges), _Hash{numAttributes}, _Slots(std::bit_ceil(std::max<size_t>(2 * expected, 16)), Empty)
    {
    }

    /// The number of `wedge`, given to it now if it is new.
    sint32 findInsert(const CWedge &wedge)
    {
        const size_t mask = _Slots.size() - 1;
        for (size_t slot = _Hash(wedge) & mask;; slot = (slot + 1) & mask)
        {
            if (_Slots[slot] == Empty)
            {
                const auto number = sint32(_Wedges.size());
                _Slots[slot] = number;
                _Wedges.push_back(wedge);
                if (2 * _Wedges.size() > _Slots.size())
                    grow();
                return number;
            }
            if (_Wedges[size_t(_Slots[slot])] == wedge)
                return _Slots[slot];
        }
    }

private:
    static constexpr sint32 Empty = -1;

    void grow()
    {
        _Slots.assign(2 * _Slots.size(), Empty);
        const size_t mask = _Slots.size() - 1;
        for (size_t number = 0; number < _Wedges.size(); ++number)
        {
            size_t slot = _Hash(_Wedges[number]) & mask;
            while (_Slots[slot] != Empty)
                slot = (slot + 1) & mask;
            _Slots[slot] = sint32(number);
        }
    }

    std::vector<CWedge> &_Wedges;
    CWedgeHash _Hash;
    std::vector<sint32> _Slots;
};

CWedge makeWedge(const CMRMBlendShapeData &pose, const CMRMCornerData &corner, sint32 numAttributes)
{
    CWedge wedge;
    wedge.Position = pose.Vertices[corner.Vertex];
    for (sint32 attribute = 0; attribute < numAttributes; ++attribute)
        wedge.Attributes[attribute] = pose.Attributes[attribute][corner.Attributes[attribute]];
    return wedge;
}

/// Calls `visit` with each corner of the mesh and the corner of the next coarser mesh on which it ends up.
template <class TLodMesh, class TVisitor>
void forEachCorner(TLodMesh &mesh, TVisitor &&visit)
{
    for (size_t face = 0; face < mesh.Faces.size(); ++face)
        for (size_t corner = 0; corner < 3; ++corner)
            visit(mesh.Faces[face].Corner[corner], mesh.TargetFaces[face].Corner[corner]);
}

/// Numbers the distinct wedges in order of first use, so that each LOD needs only the start of the array.
void collectWedges(std::vector<CMRMMeshLodData> &chain, CMRMMeshFinal &finalMRM)
{
    const size_t expected = 2 * chain.back().Vertices.size();
    finalMRM.AllWedges.reserve(expected);
    CWedgeTable known(finalMRM.AllWedges, chain[0].NumAttributes, expected);
    const auto findInsertWedge = [&](const CMRMMeshData &mesh, const CMRMCornerData &corner)
    {
        CWedge wedge = makeWedge(mesh, corner, mesh.NumAttributes);
        if (finalMRM.Skinned)
            wedge.Skin = mesh.SkinWeights[corner.Vertex];
        return known.findInsert(wedge);
    };

    for (size_t lod = 0; lod < chain.size(); ++lod)
    {
        forEachCorner(chain[lod],
                      [&](CMRMCornerData &fine, const CMRMCornerData &coarse)
                      {
                          fine.WedgeFineId = findInsertWedge(chain[lod], fine);
                          fine.WedgeCoarseId = lod == 0 ? fine.WedgeFineId : findInsertWedge(chain[lod - 1], coarse);
                      });
        finalMRM.Lods[lod].NumWedges = uint32(finalMRM.AllWedges.size());
    }
}

/// Each pair of different wedges that some corner of `mesh` goes between, numbered in order of first use. A wedge
/// goes to few others, so the pairs from one wedge are found through a chain of their own.
class CGeomorphNumbers
{
public:
    /// `numWedges` is more than any wedge of `mesh`.
    CGeomorphNumbers(const CMRMMeshData &mesh, size_t numWedges) : _FirstFrom(numWedges, EndOfChain)
    {
        for (const CMRMFaceData &face : mesh.Faces)
            for (const CMRMCornerData &corner : face.Corner)
                if (corner.WedgeFineId != corner.WedgeCoarseId)
                    findInsert(uint32(corner.WedgeFineId), uint32(corner.WedgeCoarseId));
    }

    /// By number.
    const std::vector<CMRMGeomorph> &pairs() const { return _Pairs; }

    /// The wedge that `corner` stands on during the geomorph: its own where it stays, else its pair's number. The
    /// corner's wedges are `shift` past those that numbered the pairs.
    uint32 wedgeOf(const CMRMCornerData &corner, uint32 shift) const
    {
        if (corner.WedgeFineId == corner.WedgeCoarseId)
            return uint32(corner.WedgeFineId);
        const uint32 from = uint32(corner.WedgeFineId) - shift;
        const uint32 to = uint32(corner.WedgeCoarseId) - shift;
        sint32 number = _FirstFrom[from];
        while (_Pairs[size_t(number)].To != to)
            number = _Next[size_t(number)];
        return uint32(number);
    }

private:
    static constexpr sint32 EndOfChain = -1;

    void findInsert(uint32 from, uint32 to)
    {
        sint32 *link = &_FirstFrom[from];
        while (*link != EndOfChain && _Pairs[size_t(*link)].To != to)
            link = &_Next[size_t(*link)];
        if (*link != EndOfChain)
            return;
        *link = sint32(_Pairs.size());
        _Pairs.push_back({from, to});
        _Next.push_back(EndOfChain);
    }

    std::vector<sint32> _FirstFrom;
    std::vector<sint32> _Next;
    std::vector<CMRMGeomorph> _Pairs;
};

/// All LODs share their geomorph targets, so there are as many as the LOD with the most needs.
void reserveGeomorphWedges(std::vector<CMRMMeshLodData> &chain, std::span<const CGeomorphNumbers> geomorphs,
                           CMRMMeshFinal &finalMRM)
{
    uint32 count = 0;
    for (const CGeomorphNumbers &numbers : geomorphs)
        count = std::max(count, uint32(numbers.pairs().size()));

    finalMRM.NumGeomorphWedges = count;
    finalMRM.AllWedges.insert(finalMRM.AllWedges.begin(), count, CWedge{});
    for (size_t lod = 0; lod < chain.size(); ++lod)
    {
        finalMRM.Lods[lod].NumWedges += count;
        forEachCorner(chain[lod],
                      [count](CMRMCornerData &fine, const CMRMCornerData &)
                      {
                          fine.WedgeFineId += sint32(count);
                          fine.WedgeCoarseId += sint32(count);
                      });
    }
}

/// After reserveGeomorphWedges.
void buildFacesAndGeomorphs(const CMRMMeshData &mesh, const CGeomorphNumbers &numbers, uint32 shift,
                            CMRMMeshFinal::CLodFinal &lod)
{
    lod.Geomorphs.reserve(numbers.pairs().size());
    for (const CMRMGeomorph &pair : numbers.pairs())
        lod.Geomorphs.push_back({pair.From + shift, pair.To + shift});
    lod.Faces.reserve(mesh.Faces.size());
    for (const CMRMFaceData &face : mesh.Faces)
        lod.Faces.push_back({{numbers.wedgeOf(face.Corner[0], shift), numbers.wedgeOf(face.Corner[1], shift),
                              numbers.wedgeOf(face.Corner[2], shift)},
                             face.Material});
}

CMRMMeshFinal::CBlendShapeFinal poseWedges(const std::vector<CMRMMeshLodData> &chain, size_t shape, size_t numWedges)
{
    CMRMMeshFinal::CBlendShapeFinal wedges(numWedges);
    const sint32 numAttributes = chain[0].NumAttributes;
    for (size_t lod = 0; lod < chain.size(); ++lod)
    {
        forEachCorner(chain[lod],
                      [&](const CMRMCornerData &fine, const CMRMCornerData &coarse)
                      {
                          wedges[fine.WedgeFineId] = makeWedge(chain[lod].BlendShapes[shape], fine, numAttributes);
                          if (fine.WedgeCoarseId != fine.WedgeFineId)
                              wedges[fine.WedgeCoarseId] =
                                  makeWedge(chain[lod - 1].BlendShapes[shape], coarse, numAttributes);
                      });
    }
    return wedges;
}

} // namespace

CMRMMeshFinal buildFinalMRM(std::vector<CMRMMeshLodData> &chain)
{
    CMRMMeshFinal finalMRM;
    finalMRM.Skinned = !chain[0].SkinWeights.empty();
    finalMRM.Lods.resize(chain.size());

    collectWedges(chain, finalMRM);
    std::vector<CGeomorphNumbers> geomorphs;
    geomorphs.reserve(chain.size());
    for (const CMRMMeshLodData &mesh : chain)
        geomorphs.emplace_back(mesh, finalMRM.AllWedges.size());
    reserveGeomorphWedges(chain, geomorphs, finalMRM);
    for (size_t lod = 0; lod < chain.size(); ++lod)
        buildFacesAndGeomorphs(chain[lod], geomorphs[lod], finalMRM.NumGeomorphWedges, finalMRM.Lods[lod]);
    for (size_t shape = 0; shape < chain[0].BlendShapes.size(); ++shape)
        finalMRM.BlendShapeWedges.push_back(poseWedges(chain, shape, finalMRM.AllWedges.size()));
    return finalMRM;
}

} // namespace KV3D
