#pragma once

#include "wyx/3d/animation/animated_material.h"
#include "wyx/3d/effect/trail_history.h"
#include "wyx/3d/scene/transform_shape.h"

#include <memory>
#include <vector>

namespace KV3D
{

class CSegRemanenceShape;

/// An instance of a CSegRemanenceShape. It unrolls after `start`, and rolls up and ends after `stop`.
/// A frame out of sight makes it start again from where it then is; any one view of a frame keeps it in sight.
class CSegRemanence : public CTransformShape
{
public:
    static constexpr uint32 AnimatedMaterialBit = ITransformable::AnimValueCount;

    CSegRemanence();
    CSegRemanence(const CSegRemanence &other);
    CSegRemanence &operator=(const CSegRemanence &other);
    ~CSegRemanence() override;

    static void registerToScene();

    bool canStartStop() const override { return true; }
    /// Does nothing, with an assertion, without a shape, and while the slice time is not a positive number.
    void start() override;
    void stop() override { _State.Stopping = true; }
    /// Ends the trail at once.
    void stopNoUnroll() { _State.Started = _State.Stopping = false; }
    bool isStarted() const override { return _State.Started; }
    /// How much of the trail shows, from 0 to 1.
    float getUnrollRatio() const { return _State.UnrollRatio; }

    /// A change ends the trail.
    void setSliceTime(float seconds);
    float getSliceTime() const { return _State.SliceTime; }
    void setAnimatedMaterial(std::unique_ptr<CAnimatedMaterial> material);
    /// Takes the sizes and the opacity from the shape. Without one it reports and does nothing.
    void setupFromShape();

    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;
    void traverseAnimDetail() override;
    /// Also moves the unrolling on.
    void render(IDriver *driver, CMaterial &material);

private:
    CSegRemanenceShape &getTrailShape() const;
    void restart();
    void samplePositions();
    void advanceUnrolling();

    struct CState
    {
        CTrailHistory History;
        bool Started = false;
        bool Stopping = false;
        float UnrollRatio = 0;
        float SliceTime = 0.05f;
        uint64 LastAnimatedFrame = 0;
        uint64 LastUnrolledFrame = 0;
    } _State;

    std::unique_ptr<CAnimatedMaterial> _AnimatedMaterial;
};

} // namespace KV3D
