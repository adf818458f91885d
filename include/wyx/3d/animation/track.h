#pragma once

#include "wyx/3d/animation/animated_value.h"
#include "wyx/misc/stream/streamable.h"

#include <memory>
#include <string>

namespace KV3D
{

struct CQuatHeaderCounter;
struct CTrackSamplePack;

/// One value as a function of time, in seconds. A track prepares itself on first use, so it belongs to one thread.
class UTrack : public KVMISC::IStreamable
{
public:
    virtual float getBeginTime() const = 0;
    virtual float getEndTime() const = 0;

    /// False, and `result` stays, when the track holds another type: nothing is converted.
    virtual bool interpolate(float time, bool &result) const = 0;
    virtual bool interpolate(float time, std::string &result) const = 0;
    virtual bool interpolate(float time, CQuat &result) const = 0;
    virtual bool interpolate(float time, CVector &result) const = 0;
    virtual bool interpolate(float time, CRGBA &result) const = 0;
    virtual bool interpolate(float time, sint32 &result) const = 0;
    virtual bool interpolate(float time, float &result) const = 0;
};

class ITrack : public UTrack
{
public:
    bool interpolate(float time, bool &result) const final;
    bool interpolate(float time, std::string &result) const final;
    bool interpolate(float time, CQuat &result) const final;
    bool interpolate(float time, CVector &result) const final;
    bool interpolate(float time, CRGBA &result) const final;
    bool interpolate(float time, sint32 &result) const final;
    bool interpolate(float time, float &result) const final;

    /// Writes the member of `block` that has the track's type and returns it. A track without keys writes nothing.
    virtual const IAnimatedValue &eval(float time, CAnimValueSet &block) const = 0;

    virtual bool getLoopMode() const = 0;

    /// Thins a sampled track to about every `sampleDivisor`-th frame. Other tracks stay as they are.
    virtual void applySampleDivisor(uint32 sampleDivisor);

    /// Counts the track in for a shared sample pack; false when it does not qualify.
    virtual bool applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter &quatCounter) const;

    /// Copies a track that was counted into `pack` and returns its replacement; null for any other.
    virtual std::unique_ptr<ITrack> applyTrackQuatHeaderCompressionPass1(uint32 &globalKeyOffset,
                                                                         CTrackSamplePack &pack) const;
};

/// Makes every track class that has a stored form known to the class registry. Call it once.
void registerTrackClasses();

} // namespace KV3D
