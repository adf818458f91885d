/*
 * Gives the application an animation set of the engine, filled from files or from a stream. Each
 * file is read into a record of its own, which the engine's set then takes over in return for an
 * id. build finishes the set and preloads its shapes with the driver and shape bank of the owner,
 * which must both exist by then. The getters for names check the id first, and the searches by
 * name go straight to the engine's set.
 */
#include "wyx/3d/user/animation_set_user.h"

#include "wyx/3d/animation/animation.h"
#include "wyx/3d/animation/skeleton_weight.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/shape_bank_user.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"

#include <memory>

namespace KV3D
{

// Ids and failed searches of the engine's set are returned unchanged, which works only while both
// classes use the same value for NotFound.
static_assert(UAnimationSet::NotFound == CAnimationSet::NotFound);

namespace
{

/// Reads one record of `TRecord` from the file, or gives nothing when the file does not open.
template <class TRecord>
std::unique_ptr<TRecord> readRecord(const std::string &path)
{
    // Only a file that does not open gives null. An exception while reading goes on to the caller,
    // and the unique pointer frees the record.
    KVMISC::CIFile file;
    if (!file.open(path))
        return nullptr;
    auto record = std::make_unique<TRecord>();
    record->serial(file);
    return record;
}

// The getters return a reference, so the name given for a bad id must outlive the call.
const std::string NoName;

} // namespace

CAnimationSetUser::CAnimationSetUser(CDriverUser *owner, bool headerOptimisation)
    : _AnimationSet(new CAnimationSet(headerOptimisation)), _Owner(owner)
{
    kvassertAs(owner, "owner");
}

CAnimationSetUser::CAnimationSetUser(CDriverUser *owner, IStream &stream)
    : _AnimationSet(new CAnimationSet(false)), _Owner(owner)
{
    kvassertAs(owner, "owner");
    _AnimationSet->serial(stream);
}

uint32 CAnimationSetUser::addAnimation(const char *fileName, const char *animationName, bool warnWhenMissing)
{
    std::string path = KVMISC::CPath::lookup(fileName, false, warnWhenMissing, true);
    // When the lookup finds nothing, the name is tried as it stands, so a direct path to a file
    // still works.
    if (path.empty())
        path = fileName;
    std::unique_ptr<CAnimation> animation = readRecord<CAnimation>(path);
    if (!animation)
        return NotFound;
    // The record now belongs to the engine's set, and the local pointer is empty.
    return _AnimationSet->addAnimation(animationName, std::move(animation));
}

uint32 CAnimationSetUser::addSkeletonWeight(const char *fileName, const char *skeletonWeightName)
{
    const std::string path = KVMISC::CPath::lookup(fileName, true, true, true);
    std::unique_ptr<CSkelWeightTable> table = readRecord<CSkelWeightTable>(path);
    if (!table)
        return NotFound;
    return _AnimationSet->addSkeletonWeight(skeletonWeightName, std::move(table));
}

void CAnimationSetUser::build()
{
    _AnimationSet->build();
    kvassertAs(_Owner->getDriver() && _Owner->getShapeBank(), "_Owner->getDriver() && _Owner->getShapeBank()");
    // This must follow the engine's build, as it works from the finished set.
    preloadSssShapes(*_AnimationSet, *_Owner->getDriver(), _Owner->getShapeBankUser().getShapeBank());
}

uint32 CAnimationSetUser::getAnimationId(const std::string &animationName) const
{
    return _AnimationSet->getAnimationIdByName(animationName);
}

const std::string &CAnimationSetUser::getAnimationName(uint32 animationId) const
{
    // Valid ids run from 0 to the count minus one: with 3 animations, 3 is the first bad id. It is
    // logged and gives the empty name.
    if (animationId >= getAnimationCount())
    {
        kverror("getAnimation*(): bad animation Id");
        return NoName;
    }
    return _AnimationSet->getAnimationName(animationId);
}

UAnimation *CAnimationSetUser::getAnimation(uint32 animationId)
{
    return _AnimationSet->getAnimation(animationId);
}

uint32 CAnimationSetUser::getSkeletonWeightId(const std::string &name) const
{
    return _AnimationSet->getSkeletonWeightIdByName(name);
}

const std::string &CAnimationSetUser::getSkeletonWeightName(uint32 skeletonWeightId) const
{
    if (skeletonWeightId >= getSkeletonWeightCount())
    {
        kverror("getSkeletonWeight*(): bad SkeletonWeight Id");
        return NoName;
    }
    return _AnimationSet->getSkeletonWeightName(skeletonWeightId);
}

uint32 CAnimationSetUser::getChannelId(const std::string &channelName) const
{
    return _AnimationSet->getChannelIdByName(channelName);
}

} // namespace KV3D
