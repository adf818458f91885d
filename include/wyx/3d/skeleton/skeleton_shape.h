#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/misc/math/matrix.h"

#include <map>
#include <string>
#include <vector>

namespace KV3D
{

struct CBoneDesc
{
    std::string Name;
    /// From the skeleton's space to the bone's, in the pose in which the skins were modelled.
    CMatrix InverseBindMatrix;
    /// An earlier bone, or -1.
    sint32 FatherId = -1;
    /// The bone takes its place from a scaled father, but not its size.
    bool CompensateFatherScale = true;
    CTrackDefaultVector DefaultPosTrack;
    CTrackDefaultVector DefaultRotEulerTrack;
    CTrackDefaultQuat DefaultRotQuatTrack;
    CTrackDefaultVector DefaultScaleTrack{CVector(1, 1, 1)};
    CTrackDefaultVector DefaultPivotTrack;
    /// The distance from the camera at which the bone stops moving; 0 for never.
    float DisableDistance = 0;
    /// Scales the skin on the bone, but not what hangs from it.
    CVector SkinMatrixScale{1, 1, 1};

    void serial(IStream &stream);
};

/// The bones that skeleton models share, fathers before sons: the content of a ".skel" file.
class CSkeletonShape final : public IShape
{
public:
    struct CBoneLod
    {
        float Distance = 0;
        /// 0xFF for each bone that still moves from that distance on, else 0.
        std::vector<uint8> ActiveMask;

        void serial(IStream &stream);
    };

    KVMISC_CLASS_NAME(CSkeletonShape)

    /// Throws Exception when a bone comes before its father. The shape must have no instance yet.
    void buildFromDescs(const std::vector<CBoneDesc> &descriptions);
    void copyBoneDescs(std::vector<CBoneDesc> &descriptions) const { descriptions = _BoneDescs; }

    /// -1 for an unknown name.
    sint32 findBoneId(const std::string &name) const;

    uint32 findBoneLod(float distance) const;
    uint32 getBoneLodCount() const { return static_cast<uint32>(_BoneLods.size()); }
    const CBoneLod &getBoneLod(uint32 index) const { return _BoneLods.at(index); }

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    /// A cube of three metres that stands on the origin, whatever the bones.
    void getAxisBox(KVMISC::CAxisBox &box) const override;

    // Bones have nothing to show: the model draws its skins.
    void render(IDriver *, CTransformShape *, bool) override {}
    void flushTextures(IDriver &, uint32) override {}
    float getNumTriangles(float) override { return 0; }

private:
    void inheritDisableDistances();
    void addBoneLod(float distance);
    void checkStoredIndices(const IStream &stream) const;

    std::vector<CBoneDesc> _BoneDescs;
    std::map<std::string, uint32> _BoneIdByName;
    /// By increasing distance.
    std::vector<CBoneLod> _BoneLods{{}};
};

} // namespace KV3D
