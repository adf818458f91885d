#pragma once

#include "wyx/3d/character_lod/lod_character_shape.h"
#include "wyx/3d/skeleton/skeleton_shape.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CAnimation;
class CSkeletonModel;

/// Makes a character LOD shape: plays each animation on a skeleton and keeps where the skinned vertices go.
class CLodCharacterBuilder
{
public:
    CLodCharacterBuilder();
    ~CLodCharacterBuilder();

    /// Starts a new shape. `lodBuild` must last until the last animation is added; throws Exception for a bad one,
    /// and the builder is then as it was.
    void setShape(const std::string &name, CSkeletonShape &skeletonShape, const CLodCharacterShapeBuild &lodBuild);

    /// Takes `frameRate` keys a second, the last one before the end. A name that was added before is ignored.
    /// Throws Exception before any shape was started.
    void addAnim(const std::string &name, std::unique_ptr<CAnimation> animation, float frameRate);

    const CLodCharacterShape &getLodShape() const { return _LodShape; }

private:
    uint32 countKeys(const std::string &name, float length, float frameRate) const;
    void applySkin(const CSkeletonModel &skeleton, std::vector<CVector> &positions) const;

    CLodCharacterShape _LodShape;
    CCountedPtr<CSkeletonShape> _SkeletonShape;
    const CLodCharacterShapeBuild *_LodBuild = nullptr;
    /// The skeleton's bone for each bone name of the build.
    std::vector<uint32> _BoneMap;
    std::unique_ptr<CScene> _Scene;
};

} // namespace KV3D
