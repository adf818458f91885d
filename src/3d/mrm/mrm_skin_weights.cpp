/*
 * Blends, trims and renormalizes the bone weights of vertices when edges collapse. Weights are
 * turned into a list of influences, changed there, and written back by keepHeaviest with the
 * heaviest first and the empty slots last. countSkinSlots relies on that packing, as it stops at
 * the first empty slot.
 */
#include "wyx/3d/mrm/mrm_skin_weights.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace KV3D
{

namespace
{

struct CInfluence
{
    uint32 MatrixId;
    float Weight;
};

std::vector<CInfluence> listInfluences(const CMesh::CSkinWeight &skin, float scale)
{
    std::vector<CInfluence> influences;
    for (uint32 slot = 0; slot < KV3D_MESH_SKINNING_MAX_MATRIX; ++slot)
        if (const float weight = skin.Weights[slot] * scale; weight > 0)
            influences.push_back({skin.MatrixId[slot], weight});
    return influences;
}

// Weights of 0.5, 0.3 and 0.2 cut to two bones become 0.625 and 0.375. An empty list gives a skin
// of zeros, without a division by the zero sum.
CMesh::CSkinWeight keepHeaviest(std::vector<CInfluence> influences, size_t count)
{
    // Stable, so that equal weights keep their order and the same input gives the same bones.
    std::ranges::stable_sort(influences, std::greater{}, &CInfluence::Weight);
    influences.resize(std::min(count, influences.size()));

    float sum = 0;
    for (const CInfluence &influence : influences)
        sum += influence.Weight;

    CMesh::CSkinWeight skin;
    for (size_t slot = 0; slot < KV3D_MESH_SKINNING_MAX_MATRIX; ++slot)
    {
        const bool used = slot < influences.size();
        skin.MatrixId[slot] = used ? influences[slot].MatrixId : 0;
        skin.Weights[slot] = used ? influences[slot].Weight / sum : 0;
    }
    return skin;
}

size_t countKeptBones(const CMesh::CSkinWeight &a, const CMesh::CSkinWeight &b, CMRMSettings::TSkinReductionMode mode)
{
    const auto countBones = [](const CMesh::CSkinWeight &skin)
    { return size_t(std::ranges::count_if(skin.Weights, [](float weight) { return weight > 0; })); };

    switch (mode)
    {
    case CMRMSettings::SkinReductionFewer:
        return std::min(countBones(a), countBones(b));
    case CMRMSettings::SkinReductionMore:
        return std::max(countBones(a), countBones(b));
    case CMRMSettings::SkinReductionUpToFour:
        return KV3D_MESH_SKINNING_MAX_MATRIX;
    }
    kvstop();
    return 0;
}

} // namespace

CMesh::CSkinWeight renormalizeSkinWeight(const CMesh::CSkinWeight &skin)
{
    return keepHeaviest(listInfluences(skin, 1), KV3D_MESH_SKINNING_MAX_MATRIX);
}

CMesh::CSkinWeight collapseSkinWeight(const CMesh::CSkinWeight &kept, const CMesh::CSkinWeight &removed, float t,
                                      CMRMSettings::TSkinReductionMode mode)
{
    // At either end the skin is returned as it is: not sorted, trimmed or renormalized, whatever
    // the mode.
    if (t == 0)
        return kept;
    if (t == 1)
        return removed;

    // A bone found on both sides is summed, not listed twice. Take bone 5 at 1 as kept, bones 5
    // and 7 at 0.5 each as removed, and t = 0.5: the result is 0.75 and 0.25, or bone 5 alone at 1
    // with SkinReductionFewer.
    std::vector<CInfluence> merged = listInfluences(kept, 1 - t);
    for (const CInfluence &added : listInfluences(removed, t))
    {
        const auto same = std::ranges::find(merged, added.MatrixId, &CInfluence::MatrixId);
        if (same == merged.end())
            merged.push_back(added);
        else
            same->Weight += added.Weight;
    }
    return keepHeaviest(std::move(merged), countKeptBones(kept, removed, mode));
}

uint32 countSkinSlots(const CMesh::CSkinWeight &skin)
{
    // Slot 0 counts even without weight, so the result is at least 1 and callers may subtract one
    // to get a list index.
    uint32 count = 1;
    while (count < KV3D_MESH_SKINNING_MAX_MATRIX && skin.Weights[count] > 0)
        ++count;
    return count;
}

} // namespace KV3D
