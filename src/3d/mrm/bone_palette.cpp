/*
 * Fills a palette, indexed by bone number, with the active skin matrices of the listed bones;
 * numbers beyond the skeleton are skipped.
 */
#include "wyx/3d/mrm/bone_palette.h"

#include "wyx/3d/skeleton/skeleton_model.h"

namespace KV3D
{

void CBonePalette::load(const CSkeletonModel &skeleton, std::span<const uint32> boneIds)
{
    // Bones that are not listed keep their earlier matrices.
    _Matrices.resize(skeleton.Bones.size());
    for (const uint32 id : boneIds)
        if (id < _Matrices.size())
            _Matrices[id].set(skeleton.getActiveSkinMatrix(id));
}

} // namespace KV3D
