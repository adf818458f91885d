/*
 * Splits the faces of a skinned mesh into blocks with a limited bone palette, and records for each
 * corner where its bones sit in that palette. buildSkin first redirects the unused weight entries,
 * then lets CBlockFiller place the faces, and at last reorders the palettes so that neighbouring
 * blocks agree on positions. The steps must keep this order: the filler counts bones from the
 * redirected entries, and the reordering rewrites the positions that the filler stored.
 */
#include "matrix_block_builder.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace KV3D
{

namespace
{

/// `palette.size()` when absent.
uint32 findPlace(std::span<const uint32> palette, uint32 bone)
{
    return static_cast<uint32>(std::ranges::find(palette, bone) - palette.begin());
}

// An entry of weight 0 still names a bone and would take up a palette place. Repeating the first
// bone avoids that: ids {4, 9, 7, 2} with weights {0.5, 0.5, 0, 0} become {4, 9, 4, 4}.
void normalizeSkinWeights(std::vector<CMesh::CSkinWeight> &skinWeights)
{
    for (CMesh::CSkinWeight &sw : skinWeights)
    {
        kvassertAs(sw.Weights[0] != 0, "sw.Weights[0]!=0");
        for (uint32 entry = 1; entry < KV3D_MESH_SKINNING_MAX_MATRIX; ++entry)
        {
            if (sw.Weights[entry] == 0)
                sw.MatrixId[entry] = sw.MatrixId[0];
        }
    }
}

/// Uses the bones up in increasing order: a block takes every face of the lowest bone that it has room for, and
/// with them any face that needs no further bone.
class CBlockFiller
{
public:
    CBlockFiller(const CMesh::CMeshBuildData &build, std::vector<CFacePlacement> &placements)
        : _Build(build), _Placements(placements), _RemainingFaces(build.Faces.size())
    {
        std::iota(_RemainingFaces.begin(), _RemainingFaces.end(), 0);
        // Counts entries, not distinct bones, so a bone repeated within a face counts several
        // times. place subtracts in the same way, and the count reaches 0 with the bone's last
        // face.
        for (const uint32 face : _RemainingFaces)
            forEachBone(face, [this](uint32 bone, uint32, uint32) { ++_BoneReferences[bone]; });
    }

    // Callable on an rvalue alone, since it moves the blocks out and leaves the filler spent.
    std::vector<CMatrixBlock> fill() &&
    {
        while (!_RemainingFaces.empty())
        {
            _Blocks.emplace_back();
            bool placedAny = true;
            // A pass can add bones that complete the palette for a face it had already passed
            // over, so passes go on until one places nothing. Then the block is closed and the
            // remaining faces start a new one.
            while (placedAny && !_BoneReferences.empty())
                placedAny = placeFacesOf(_BoneReferences.begin()->first);
        }
        return std::move(_Blocks);
    }

private:
    template <class TVisitor>
    void forEachBone(uint32 face, TVisitor visit) const
    {
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            const CMesh::CSkinWeight &weights = _Build.SkinWeights[_Build.Faces[face].Corner[corner].Vertex];
            for (uint32 entry = 0; entry < KV3D_MESH_SKINNING_MAX_MATRIX; ++entry)
                visit(weights.MatrixId[entry], corner, entry);
        }
    }

    // Takes the bone by value, because place may erase the map entry it was read from.
    bool placeFacesOf(uint32 bone)
    {
        // Faces that stay are moved to the front of the same list. The write position never
        // overtakes the read position, so no unread face is lost.
        size_t kept = 0;
        for (const uint32 face : _RemainingFaces)
        {
            if (accepts(face, bone))
                place(face);
            else
                _RemainingFaces[kept++] = face;
        }
        const bool placedAny = kept < _RemainingFaces.size();
        _RemainingFaces.resize(kept);
        return placedAny;
    }

    bool accepts(uint32 face, uint32 currentBone) const
    {
        const CMatrixBlock &block = _Blocks.back();
        std::array<uint32, 3 * KV3D_MESH_SKINNING_MAX_MATRIX> missing{};
        uint32 missingCount = 0;
        bool usesCurrentBone = false;
        forEachBone(face,
                    [&](uint32 bone, uint32, uint32)
                    {
                        usesCurrentBone = usesCurrentBone || bone == currentBone;
                        if (findPlace(block.getPalette(), bone) == block.NumMatrix &&
                            findPlace(std::span(missing).first(missingCount), bone) == missingCount)
                            missing[missingCount++] = bone;
                    });
        // The strict comparison stops one short of MaxModelMatrix. At the limit of 15, a block
        // with 13 bones takes a face that adds two but refuses one that adds three.
        return missingCount == 0 || (usesCurrentBone && block.NumMatrix + missingCount < CMatrixBlock::MaxModelMatrix);
    }

    void place(uint32 face)
    {
        CMatrixBlock &block = _Blocks.back();
        CFacePlacement &placement = _Placements[face];
        placement.MatrixBlock = static_cast<uint32>(_Blocks.size() - 1);
        forEachBone(face,
                    [&](uint32 bone, uint32 corner, uint32 entry)
                    {
                        if (--_BoneReferences[bone] == 0)
                            _BoneReferences.erase(bone);
                        // An absent bone yields NumMatrix, the very place where it is appended
                        // next, so the position is right in both cases.
                        const uint32 position = findPlace(block.getPalette(), bone);
                        if (position == block.NumMatrix)
                            block.MatrixId[block.NumMatrix++] = bone;
                        placement.Palettes[corner].MatrixId[entry] = static_cast<uint8>(position);
                    });
    }

    const CMesh::CMeshBuildData &_Build;
    std::vector<CFacePlacement> &_Placements;
    std::vector<uint32> _RemainingFaces;
    /// By the remaining faces.
    std::map<uint32, uint32> _BoneReferences;
    std::vector<CMatrixBlock> _Blocks;
};

// Swaps bones towards the place they have in the previous palette and looks again at what the swap
// brought in. With {5, 7, 9} before, {7, 9, 5} turns into {9, 7, 5} and then {5, 7, 9}. The bones
// of a palette are distinct, so a bone that reached its place is not moved again and the loop
// ends.
void alignPalette(std::span<uint32> palette, std::span<const uint32> previous)
{
    for (uint32 position = 0; position < palette.size();)
    {
        const uint32 wanted = findPlace(previous, palette[position]);
        if (wanted < previous.size() && wanted < palette.size() && wanted != position)
            std::swap(palette[position], palette[wanted]);
        else
            ++position;
    }
}

void alignPalettes(std::vector<CMatrixBlock> &blocks, std::vector<CFacePlacement> &placements)
{
    // The stored positions refer to the order before the swaps, so this copy is needed to turn a
    // position back into its bone.
    const std::vector<CMatrixBlock> unaligned = blocks;
    // Runs forwards, so that a block is matched with a predecessor that already has its final
    // order.
    for (size_t block = 1; block < blocks.size(); ++block)
        alignPalette(blocks[block].getPalette(), blocks[block - 1].getPalette());

    for (CFacePlacement &placement : placements)
    {
        const auto &before = unaligned[placement.MatrixBlock].MatrixId;
        const std::span<const uint32> after = blocks[placement.MatrixBlock].getPalette();
        for (CPaletteSkin &palette : placement.Palettes)
        {
            for (uint8 &position : palette.MatrixId)
                position = static_cast<uint8>(findPlace(after, before[position]));
        }
    }
}

} // namespace

// Each vertex that a face uses needs an entry in m.SkinWeights.
std::vector<CMatrixBlock> buildSkin(CMesh::CMeshBuildData &m, std::vector<CFacePlacement> &placements)
{
    normalizeSkinWeights(m.SkinWeights);
    placements.assign(m.Faces.size(), {});
    std::vector<CMatrixBlock> blocks = CBlockFiller(m, placements).fill();
    alignPalettes(blocks, placements);
    return blocks;
}

} // namespace KV3D
