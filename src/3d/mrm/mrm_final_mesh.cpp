#include "mrm_build_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>

namespace KV3D
{

namespace
{

using CWedges = CMRMMeshFinal::CWedges;

/// The wedges numbered so far, found by value. Each is kept with only the attributes that the mesh has, which keeps
/// the table a fraction of the size of whole wedges; they are spread into the final arrays once all are known.
///
/// A large mesh's slots lie far beyond the cache, and a slot is read at random; so the corners to look up are known
/// a few ahead: each is read and hashed into a candidate, and its slot asked for, well before it is looked up.
class CWedgeTable
{
public:
    /// How many corners are prepared ahead of the one being looked up.
    static constexpr size_t NumCandidates = 8;

    CWedgeTable(sint32 numAttributes, bool skinned, size_t expected)
        : _NumAttributes(size_t(numAttributes)), _Stride(3 + 4 * _NumAttributes), _Skinned(skinned),
          _Slots(std::bit_ceil(std::max<size_t>(2 * expected, 16)), Empty), _Candidates(NumCandidates * _Stride),
          _CandidateSkins(NumCandidates), _CandidateHashes(NumCandidates)
    {
        _Values.reserve(expected * _Stride);
    }

    size_t size() const { return _Values.size() / _Stride; }

    /// Reads corner `corner` of face `face` of `faces`, in the rest pose of `mesh`, into candidate `candidate`, and
    /// asks for its slot.
    void prepare(const CMRMMeshData &mesh, const CMRMFaces &faces, size_t face, size_t corner, size_t candidate)
    {
        const sint32 vertex = faces.Vertices[face][corner];
        const sint32 *indices = faces.attributesOf(face, corner);
        float *values = _Candidates.data() + candidate * _Stride;
        const CVector &position = mesh.Vertices[vertex];
        values[0] = position.x;
        values[1] = position.y;
        values[2] = position.z;
        for (size_t attribute = 0; attribute < _NumAttributes; ++attribute)
        {
            const TMRMAttribute &value = mesh.Attributes[attribute][indices[attribute]];
            float *stored = values + 3 + 4 * attribute;
            stored[0] = value.x;
            stored[1] = value.y;
            stored[2] = value.z;
            stored[3] = value.w;
        }
        _CandidateSkins[candidate] = _Skinned ? mesh.SkinWeights[vertex] : CMesh::CSkinWeight{};
        _CandidateHashes[candidate] = hash(values);
        __builtin_prefetch(&_Slots[_CandidateHashes[candidate] & (_Slots.size() - 1)]);
    }

    /// The number of the wedge of candidate `candidate`, given to it now if it is new.
    uint32 findInsert(size_t candidate)
    {
        const float *values = _Candidates.data() + candidate * _Stride;
        const CMesh::CSkinWeight &skin = _CandidateSkins[candidate];
        const size_t mask = _Slots.size() - 1;
        for (size_t slot = _CandidateHashes[candidate] & mask;; slot = (slot + 1) & mask)
        {
            if (_Slots[slot] == Empty)
            {
                const auto number = uint32(size());
                _Slots[slot] = sint32(number);
                _Values.insert(_Values.end(), values, values + _Stride);
                if (_Skinned)
                    _Skins.push_back(skin);
                if (2 * size() > _Slots.size())
                    grow();
                return number;
            }
            const auto number = size_t(_Slots[slot]);
            // Compared as numbers, as wedges are: -0 matches 0.
            if (std::equal(values, values + _Stride, _Values.begin() + ptrdiff_t(number * _Stride)) &&
                (!_Skinned || _Skins[number] == skin))
                return uint32(number);
        }
    }

    /// All wedges by number, after `leading` zero ones.
    CWedges spread(size_t leading) const
    {
        CWedges wedges;
        wedges.NumAttributes = _NumAttributes;
        // Each wedge is written once, after the leading ones are cleared.
        wedges.Positions.reserve(leading + size());
        wedges.Attributes.reserve((leading + size()) * _NumAttributes);
        wedges.Positions.resize(leading);
        wedges.Attributes.resize(leading * _NumAttributes);
        for (size_t number = 0; number < size(); ++number)
        {
            const float *values = _Values.data() + number * _Stride;
            wedges.Positions.push_back({values[0], values[1], values[2]});
            for (size_t attribute = 0; attribute < _NumAttributes; ++attribute)
            {
                const float *stored = values + 3 + 4 * attribute;
                wedges.Attributes.push_back({stored[0], stored[1], stored[2], stored[3]});
            }
        }
        return wedges;
    }

    /// The skins of all wedges by number, after `leading` zero ones; none if the mesh is not skinned.
    std::vector<CMesh::CSkinWeight> spreadSkins(size_t leading) const
    {
        if (!_Skinned)
            return {};
        std::vector<CMesh::CSkinWeight> skins;
        skins.reserve(leading + _Skins.size());
        skins.resize(leading);
        skins.insert(skins.end(), _Skins.begin(), _Skins.end());
        return skins;
    }

private:
    static constexpr sint32 Empty = -1;

    size_t hash(const float *values) const
    {
        uint64 hash = 0;
        // The addition turns -0 into 0, which it equals.
        for (size_t index = 0; index < _Stride; ++index)
            hash = (std::rotl(hash, 23) ^ std::bit_cast<uint32>(values[index] + 0.f)) * 0x9E3779B97F4A7C15;
        return size_t(hash);
    }

    void grow()
    {
        _Slots.assign(2 * _Slots.size(), Empty);
        const size_t mask = _Slots.size() - 1;
        for (size_t number = 0; number < size(); ++number)
        {
            size_t slot = hash(_Values.data() + number * _Stride) & mask;
            while (_Slots[slot] != Empty)
                slot = (slot + 1) & mask;
            _Slots[slot] = sint32(number);
        }
    }

    size_t _NumAttributes;
    /// The position, and then four numbers for each attribute.
    size_t _Stride;
    bool _Skinned;
    std::vector<sint32> _Slots;
    /// `_Stride` for each wedge.
    std::vector<float> _Values;
    /// One for each wedge of a skin.
    std::vector<CMesh::CSkinWeight> _Skins;
    /// `NumCandidates` of each, the values `_Stride` for each.
    std::vector<float> _Candidates;
    std::vector<CMesh::CSkinWeight> _CandidateSkins;
    std::vector<size_t> _CandidateHashes;
};

/// Sets wedge `wedge` of `wedges` to corner `corner` of face `face` of `faces`, in `pose`.
void poseWedge(const CMRMBlendShapeData &pose, const CMRMFaces &faces, size_t face, size_t corner, CWedges &wedges,
               size_t wedge)
{
    wedges.Positions[wedge] = pose.Vertices[faces.Vertices[face][corner]];
    const sint32 *values = faces.attributesOf(face, corner);
    TMRMAttribute *posed = wedges.attributesOf(wedge);
    for (sint32 attribute = 0; attribute < faces.NumAttributes; ++attribute)
        posed[attribute] = pose.Attributes[attribute][values[attribute]];
}

/// Each pair of different wedges that some corner of a LOD goes between, numbered in order of first use. A wedge
/// goes to few others, so the pairs from one wedge are found through a chain of their own.
class CGeomorphNumbers
{
public:
    static constexpr uint32 NoPair = ~uint32(0);

    /// By number.
    const std::vector<CMRMGeomorph> &pairs() const { return _Pairs; }

    /// The number of the pair that goes from wedge `from` to wedge `to`, given to it now if it is new.
    uint32 findInsert(uint32 from, uint32 to)
    {
        if (from >= _FirstFrom.size())
            _FirstFrom.resize(size_t(from) + 1, EndOfChain);
        sint32 *link = &_FirstFrom[from];
        while (*link != EndOfChain && _Pairs[size_t(*link)].To != to)
            link = &_Next[size_t(*link)];
        if (*link != EndOfChain)
            return uint32(*link);
        const auto number = uint32(_Pairs.size());
        *link = sint32(number);
        _Pairs.push_back({from, to});
        _Next.push_back(EndOfChain);
        return number;
    }

private:
    static constexpr sint32 EndOfChain = -1;

    std::vector<sint32> _FirstFrom;
    std::vector<sint32> _Next;
    std::vector<CMRMGeomorph> _Pairs;
};

/// The final wedge of one corner in its own LOD and, where it ends up on another one in the next coarser LOD, the
/// geomorph pair between the two (whose `To` is that one).
struct CCornerWedges
{
    uint32 Fine = 0;
    uint32 Pair = CGeomorphNumbers::NoPair;
};

/// For each LOD, three for each face.
using TCornerWedges = std::vector<std::vector<CCornerWedges>>;

/// The look-ups by value that the corners of one mesh have been given. A corner's wedge follows from its vertex and
/// its attribute values alone, so corners that share them need to be looked up by value once. A vertex has few such
/// combinations, and keeps them in a chain of its own. A NaN equals no wedge, itself included, so that each corner
/// with one has a wedge of its own: in a mesh that has any, every corner is looked up by value.
class CCornerNumbers
{
public:
    explicit CCornerNumbers(const CMRMMeshData &mesh)
        : _Remembers(equalsItself(mesh)), _NumAttributes(size_t(mesh.Faces.NumAttributes)),
          _First(_Remembers ? mesh.Vertices.size() : 0, EndOfChain)
    {
    }

    /// The look-up of corner `corner` of face `face` of `faces`; `number` gives it the first time.
    template <class TNumber>
    uint32 find(const CMRMFaces &faces, size_t face, size_t corner, TNumber &&number)
    {
        if (!_Remembers)
            return uint32(number());
        const sint32 *values = faces.attributesOf(face, corner);
        sint32 *link = &_First[size_t(faces.Vertices[face][corner])];
        while (*link != EndOfChain &&
               !std::equal(values, values + _NumAttributes, _Attributes.begin() + size_t(*link) * _NumAttributes))
            link = &_Next[size_t(*link)];
        if (*link != EndOfChain)
            return _Numbers[size_t(*link)];

        *link = sint32(_Numbers.size());
        _Numbers.push_back(uint32(number()));
        _Next.push_back(EndOfChain);
        _Attributes.insert(_Attributes.end(), values, values + _NumAttributes);
        return _Numbers.back();
    }

private:
    static constexpr sint32 EndOfChain = -1;

    /// Whether every value that the wedges of `mesh` are made of equals itself.
    static bool equalsItself(const CMRMMeshData &mesh)
    {
        const auto isNumber = [](float value) { return !std::isnan(value); };
        const auto vectorIs = [&](const CVector &vector)
        { return isNumber(vector.x) && isNumber(vector.y) && isNumber(vector.z); };
        if (!std::ranges::all_of(mesh.Vertices, vectorIs))
            return false;
        for (sint32 attribute = 0; attribute < mesh.Faces.NumAttributes; ++attribute)
            if (!std::ranges::all_of(mesh.Attributes[attribute], [&](const TMRMAttribute &value)
                                     { return vectorIs(value.toVector()) && isNumber(value.w); }))
                return false;
        return std::ranges::all_of(mesh.SkinWeights, [&](const CMesh::CSkinWeight &skin)
                                   { return std::ranges::all_of(skin.Weights, isNumber); });
    }

    bool _Remembers;
    size_t _NumAttributes;
    std::vector<sint32> _First;
    std::vector<sint32> _Next;
    std::vector<uint32> _Numbers;
    /// `_NumAttributes` for each number.
    std::vector<sint32> _Attributes;
};

/// The wedges of every corner of the chain, and the geomorph pairs of each LOD.
struct CCollectedWedges
{
    TCornerWedges Corners;
    std::vector<CGeomorphNumbers> Geomorphs;
};

/// A corner of a LOD whose wedge is to be found by value: on the LOD's own faces, or on its target faces, in the next
/// coarser LOD.
struct CWedgeLookup
{
    uint32 Face = 0;
    uint8 Corner = 0;
    bool Target = false;
};

/// The corners of LOD `lod` of `chain` that need a look-up by value, in the order in which they come: a corner's own
/// wedge before its target. Each corner's two are numbered among all look-ups of the chain, from `firstLookup`, in
/// `Fine` and `Pair` of `corners`, which the look-ups' answers then replace.
std::vector<CWedgeLookup> listWedgeLookups(const CMRMMeshLodData &mesh, size_t lod, CCornerNumbers &numbers,
                                           CCornerNumbers *coarser, size_t firstLookup,
                                           std::vector<CCornerWedges> &corners)
{
    std::vector<CWedgeLookup> lookups;
    const auto lookUp = [&](size_t face, size_t corner, bool target)
    {
        lookups.push_back({uint32(face), uint8(corner), target});
        return firstLookup + lookups.size() - 1;
    };
    corners.reserve(3 * mesh.Faces.size());
    for (size_t face = 0; face < mesh.Faces.size(); ++face)
    {
        for (size_t corner = 0; corner < 3; ++corner)
        {
            const uint32 fine = numbers.find(mesh.Faces, face, corner, [&] { return lookUp(face, corner, false); });
            const uint32 coarse =
                lod == 0 ? fine
                         : coarser->find(mesh.TargetFaces, face, corner, [&] { return lookUp(face, corner, true); });
            corners.push_back({fine, coarse});
        }
    }
    return lookups;
}

/// Appends the wedge number of each of `lookups` to `found`, in order. The next few corners are read ahead, so that
/// their slots arrive while the table is searched for this one.
void lookUpWedges(const std::vector<CMRMMeshLodData> &chain, size_t lod, std::span<const CWedgeLookup> lookups,
                  CWedgeTable &known, std::vector<uint32> &found)
{
    const auto prepare = [&](size_t index)
    {
        const CWedgeLookup &lookup = lookups[index];
        const CMRMMeshLodData &mesh = chain[lod];
        if (lookup.Target)
            known.prepare(chain[lod - 1], mesh.TargetFaces, lookup.Face, lookup.Corner,
                          index % CWedgeTable::NumCandidates);
        else
            known.prepare(mesh, mesh.Faces, lookup.Face, lookup.Corner, index % CWedgeTable::NumCandidates);
    };
    for (size_t index = 0; index < std::min(lookups.size(), CWedgeTable::NumCandidates); ++index)
        prepare(index);
    for (size_t index = 0; index < lookups.size(); ++index)
    {
        found.push_back(known.findInsert(index % CWedgeTable::NumCandidates));
        if (index + CWedgeTable::NumCandidates < lookups.size())
            prepare(index + CWedgeTable::NumCandidates);
    }
}

/// Numbers the distinct wedges in order of first use, so that each LOD needs only the start of the array, and the
/// pairs of each LOD as its corners come.
CCollectedWedges collectWedges(const std::vector<CMRMMeshLodData> &chain, CWedgeTable &known, CMRMMeshFinal &finalMRM)
{
    CCollectedWedges collected{TCornerWedges(chain.size()), std::vector<CGeomorphNumbers>(chain.size())};
    std::optional<CCornerNumbers> coarser;
    // The wedge found by each look-up of the chain.
    std::vector<uint32> found;
    for (size_t lod = 0; lod < chain.size(); ++lod)
    {
        CCornerNumbers numbers(chain[lod]);
        std::vector<CCornerWedges> &corners = collected.Corners[lod];
        const std::vector<CWedgeLookup> lookups =
            listWedgeLookups(chain[lod], lod, numbers, coarser ? &*coarser : nullptr, found.size(), corners);
        lookUpWedges(chain, lod, lookups, known, found);
        CGeomorphNumbers &geomorphs = collected.Geomorphs[lod];
        for (CCornerWedges &corner : corners)
        {
            const uint32 fine = found[corner.Fine];
            const uint32 coarse = found[corner.Pair];
            corner = {fine, fine == coarse ? CGeomorphNumbers::NoPair : geomorphs.findInsert(fine, coarse)};
        }
        finalMRM.Lods[lod].NumWedges = uint32(known.size());
        coarser.emplace(std::move(numbers));
    }
    return collected;
}

/// All LODs share their geomorph targets, so there are as many as the LOD with the most needs. They come first.
void reserveGeomorphWedges(std::span<const CGeomorphNumbers> geomorphs, const CWedgeTable &known,
                           CMRMMeshFinal &finalMRM)
{
    uint32 count = 0;
    for (const CGeomorphNumbers &numbers : geomorphs)
        count = std::max(count, uint32(numbers.pairs().size()));

    finalMRM.NumGeomorphWedges = count;
    finalMRM.AllWedges = known.spread(count);
    finalMRM.Skins = known.spreadSkins(count);
    for (CMRMMeshFinal::CLodFinal &lod : finalMRM.Lods)
        lod.NumWedges += count;
}

/// The wedge that `corner` stands on during the geomorph: its own where it stays, else its pair's number. The wedges
/// that are not geomorph targets lie `shift` further on.
uint32 geomorphWedgeOf(const CCornerWedges &corner, uint32 shift)
{
    return corner.Pair == CGeomorphNumbers::NoPair ? corner.Fine + shift : corner.Pair;
}

/// After reserveGeomorphWedges.
void buildFacesAndGeomorphs(const CMRMFaces &faces, std::span<const CCornerWedges> corners,
                            const CGeomorphNumbers &numbers, uint32 shift, CMRMMeshFinal::CLodFinal &lod)
{
    lod.Geomorphs.reserve(numbers.pairs().size());
    for (const CMRMGeomorph &pair : numbers.pairs())
        lod.Geomorphs.push_back({pair.From + shift, pair.To + shift});
    lod.Faces.reserve(faces.size());
    for (size_t face = 0; face < faces.size(); ++face)
    {
        const CCornerWedges *wedges = &corners[3 * face];
        lod.Faces.push_back(
            {{geomorphWedgeOf(wedges[0], shift), geomorphWedgeOf(wedges[1], shift), geomorphWedgeOf(wedges[2], shift)},
             faces.Materials[face]});
    }
}

/// After reserveGeomorphWedges.
CMRMMeshFinal::CBlendShapeFinal poseWedges(const std::vector<CMRMMeshLodData> &chain, const CCollectedWedges &collected,
                                           size_t shape, uint32 shift, size_t numWedges)
{
    CMRMMeshFinal::CBlendShapeFinal wedges(size_t(chain[0].Faces.NumAttributes), numWedges);
    for (size_t lod = 0; lod < chain.size(); ++lod)
    {
        const CMRMMeshLodData &mesh = chain[lod];
        const std::vector<CMRMGeomorph> &pairs = collected.Geomorphs[lod].pairs();
        for (size_t face = 0; face < mesh.Faces.size(); ++face)
        {
            for (size_t corner = 0; corner < 3; ++corner)
            {
                const CCornerWedges &ids = collected.Corners[lod][3 * face + corner];
                poseWedge(mesh.BlendShapes[shape], mesh.Faces, face, corner, wedges, ids.Fine + shift);
                if (ids.Pair != CGeomorphNumbers::NoPair)
                    poseWedge(chain[lod - 1].BlendShapes[shape], mesh.TargetFaces, face, corner, wedges,
                              pairs[ids.Pair].To + shift);
            }
        }
    }
    return wedges;
}

} // namespace

CMRMMeshFinal buildFinalMRM(const std::vector<CMRMMeshLodData> &chain)
{
    CMRMMeshFinal finalMRM;
    finalMRM.Skinned = !chain[0].SkinWeights.empty();
    finalMRM.Lods.resize(chain.size());

    CWedgeTable known(chain[0].Faces.NumAttributes, finalMRM.Skinned, 2 * chain.back().Vertices.size());
    const CCollectedWedges collected = collectWedges(chain, known, finalMRM);
    reserveGeomorphWedges(collected.Geomorphs, known, finalMRM);
    const uint32 shift = finalMRM.NumGeomorphWedges;
    for (size_t lod = 0; lod < chain.size(); ++lod)
        buildFacesAndGeomorphs(chain[lod].Faces, collected.Corners[lod], collected.Geomorphs[lod], shift,
                               finalMRM.Lods[lod]);
    for (size_t shape = 0; shape < chain[0].BlendShapes.size(); ++shape)
        finalMRM.BlendShapeWedges.push_back(poseWedges(chain, collected, shape, shift, finalMRM.AllWedges.size()));
    return finalMRM;
}

} // namespace KV3D
