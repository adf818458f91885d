#pragma once

#include "wyx/3d/animation/animated_value.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_manager.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/misc/container/smart_ptr.h"

#include <array>
#include <vector>

namespace KV3D
{

class CParticleSystemModel;
class CParticleSystemShape;

/// Told when a model loses its system for good.
class IPSModelObserver
{
public:
    virtual void modelInvalidated(CParticleSystemModel &model) = 0;

protected:
    ~IPSModelObserver() = default;
};

/// A particle-system shape placed in a scene. It takes a system from its shape when it is animated with its
/// trigger on, and gives it back when it is too far, outside the view pyramid (when the shape asks for it), switched
/// off or finished. While it holds one, it feeds it its matrices, parameters and elapsed time every frame.
///
/// A system whose record cannot be read is a warning that names the shape; the model is then invalidated.
class CParticleSystemModel final : public CTransformShape
{
public:
    enum TAnimValues : uint32
    {
        OwnerBit = AnimValueCount,
        PSParam0,
        PSParam1,
        PSParam2,
        PSParam3,
        PSTrigger,
        AnimValueLast
    };

    static void registerToScene();

    CParticleSystemModel();
    ~CParticleSystemModel() override;

    /// Models are packed side by side in memory of their own, so that the manager's few checks a frame among
    /// thousands of them touch few pages.
    static void *operator new(std::size_t size);
    static void operator delete(void *model, std::size_t size);

    /// Creates the system at once when there is none, unless the model is invalidated. In edition the model is never
    /// released nor invalidated.
    void setEditionMode(bool on = true);
    bool getEditionMode() const { return _EditionMode; }

    /// Borrowed.
    void registerPSModelObserver(IPSModelObserver *observer);
    void removePSModelObserver(IPSModelObserver *observer);
    bool isPSModelObserver(IPSModelObserver *observer) const;

    /// User parameter `index` keeps the model's value though a global value is bound to it.
    void bypassGlobalUserParamValue(uint32 userParamIndex, bool bypass = true);
    bool isGlobalUserParamValueBypassed(uint32 userParamIndex) const;

    void setToolDisplay(bool on);
    bool isToolDisplayEnabled() const { return _ToolDisplay; }
    void setEmittersActive(bool active);
    bool getEmittersActive() const { return _EmittersActive; }
    void stopSound();
    void reactivateSound();
    bool isSoundActive() const { return _SoundActive; }
    void setUserColor(CRGBA color);
    CRGBA getUserColor() const { return _UserColor; }
    void setUserMatrix(const CMatrix &matrix);
    const CMatrix &getUserMatrix() const { return _UserMatrix; }
    void setDepthBias(float bias);
    float getDepthBias() const { return _DepthBias; }

    /// The user parameter, as the model holds it for its next system.
    float getUserParam(uint32 index) const;
    void setUserParam(uint32 index, float value);
    bool getTrigger() const { return _TriggerValue.Value; }
    void setTrigger(bool on);

    /// Creates the system unless the model has one or is invalidated.
    void ensureInstance();
    /// Null while the model holds no system.
    CParticleSystem *getPS() const { return _ParticleSystem.get(); }
    bool isInvalidated() const { return _Invalidated; }
    /// Found inside the view pyramid by this frame's clip pass; a model stuck to a skeleton, when that skeleton was
    /// seen and so placed it. A model holding a system is clip-visible either way, so that its system may run. False
    /// when the pass did not reach the model, hidden as it may be.
    bool isInFrustum() const;
    void setScene(CScene *scene) { _Scene = scene; }
    /// The particle-system shapes that hold this model through mesh particles, outermost first; its systems are told
    /// them with its own shape.
    void setEnclosingShapes(std::vector<KVMISC::CWeakRefPtr<IShape>> shapes) { _EnclosingShapes = std::move(shapes); }
    /// Seconds by which the system advances at each animation.
    float getEllapsedTime() const { return _FrameElapsedTime; }
    CParticleSystemShape *getPSShape() const;

    // Animated values

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;
    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;

    // The frame

    /// The scene that created the model is its own until the shape's instance creation says otherwise.
    void initModel() override;
    void update() override;
    void traverseClip() override;
    void traverseAnimDetail() override;
    void traverseRender() override;
    /// The model clips itself in traverseClip.
    bool clip() override { return true; }
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    float getNumTriangles(float distance) override;

    /// False as soon as the system's box lies wholly in front of one of the planes, which face outwards.
    bool checkAgainstPyramid(const std::vector<CPlane> &pyramid) const;

    // What the manager calls

    void reallocRsc();
    void releasePSPointer();
    void refreshRscDeletion(const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos);
    /// refreshRscDeletion past its tests of the edition mode and the system, for a caller that has made them: gives
    /// the system back when the model is too far, or outside the pyramid when the shape asks for it. When the shape
    /// deletes its models on release, the model is invalidated and its observers told, who may delete it.
    void releaseIfOutOfSight(const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos);
    /// Asks for the cache lines that releaseIfOutOfSight reads first, so that a few models' misses overlap.
    void prefetchForRefresh() const
    {
        __builtin_prefetch(_WorldMatrix.expandAll() + 12);
        __builtin_prefetch(&Shape);
    }
    void releaseInstance();
    void releaseInstanceAndInvalidate();
    bool checkDestroyCondition(CParticleSystem *system);
    void doAnimate();
    /// The manager has taken the model out of its permanently-animated list, for its system's type left that kind.
    void invalidatePermanentHandle();
    /// The bone of the father skeleton that the model is stuck to.
    uint32 getFatherBoneId() const { return _FatherBoneId; }
    /// Where the manager places a model stuck to a skeleton that is not drawn.
    void setWorldMatrix(const CMatrix &matrix) { _WorldMatrix = matrix; }

private:
    void markClipVisible();
    /// Hides the scene models of the system while the model is hidden in the hierarchy, and shows them again after.
    void followHierarchyVisibility();
    void clipWithoutInstance();
    void clipWithInstance();
    void clipUnderSkeleton();
    void updateOpacityInfos();
    void updateLightingInfos();
    /// True when the squared distance from `position` to the camera is beyond `distance` squared.
    bool isBeyond(const CVector &position, float distance) const;
    /// A model whose system cannot be read loses it for good.
    void invalidateForUnreadableSystem();

    // First, next to the world position and the shape that refreshRscDeletion reads with them.
    CCountedPtr<CParticleSystem> _ParticleSystem;
    bool _EditionMode = false;
    CParticleSystemManager::TModelHandle _ManagerHandle;
    CParticleSystemManager::TPermanentHandle _PermanentHandle;
    CScene *_Scene = nullptr;
    std::vector<KVMISC::CWeakRefPtr<IShape>> _EnclosingShapes;
    float _FrameElapsedTime = 0.01f;
    float _ElapsedTimeRatio = 1;
    PSAnimType _AnimType = PSAnimOnlyVisible;
    bool _AutoElapsedTime = true;
    bool _ToolDisplay = false;
    bool _OpacityDirty = true;
    bool _LightingDirty = true;
    bool _Invalidated = false;
    bool _InVisibleLists = false;
    bool _InFrustum = false;
    bool _EmittersActive = true;
    bool _SoundActive = true;
    bool _HiddenInHierarchy = false;
    std::vector<IPSModelObserver *> _Observers;
    CAnimatedValueNotBlendable<bool> _TriggerValue;
    std::array<CAnimatedValueBlendable<float>, MaxPSUserParam> _UserParamValues;
    uint8 _ParamBypassMask = 0;
    CRGBA _UserColor = CRGBA::White;
    CMatrix _UserMatrix;
    float _DepthBias = 0;
    TVisibility _LastVisibility = Show;
};

} // namespace KV3D
