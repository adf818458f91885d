#pragma once

#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/scene/transform_shape.h"

#include <list>
#include <string>

namespace KV3D
{

/// Keeps the objects on a skeleton in step with a text that its animation drives, one object a line:
///
///     objw ANY SHAPE          in the skeleton's world spawn frame
///     objl ANY SHAPE BONE     on that bone, whose name is the rest of the line
///
/// An object lives for as long as its line stays in the text. A line that fails is not tried again.
class CSkeletonSpawnScript
{
public:
    void update(CSkeletonModel &skeleton, const std::string &script);

    /// Deletes every object.
    void release(CScene &scene);

private:
    struct CSpawnedInstance : CRefCount
    {
        std::string Line;
        CWeakRefPtr<CTransformShape> Model;
        /// The same model when it shows a particle system, which then follows the world spawn frame.
        CWeakRefPtr<CParticleSystemModel> ParticleSystem;
    };

    struct CSpawnRequest
    {
        std::string ShapeName;
        CSkeletonModel *Skeleton;
        /// Null once its line, or its skeleton, is gone.
        CWeakRefPtr<CSpawnedInstance> Instance;
        uint32 BoneId;
        bool InWorld;

        void operator()() const;
    };

    void deleteInstancesNotIn(const std::vector<std::string> &lines, CScene &scene);
    void spawn(const std::string &line, CSkeletonModel &skeleton);

    std::string _Cache;
    std::list<CSpawnedInstance> _Instances;
};

} // namespace KV3D
