#pragma once

#include "wyx/3d/animation/track_sampled.h"

#include <vector>

namespace KV3D
{

/// The room that an animation's small quaternion tracks will need in a pack.
struct CQuatHeaderCounter
{
    std::vector<CSampledTrackHeader> TrackHeaders;
    uint32 KeyCount = 0;
};

/// The distinct headers, and the frames and keys end to end, of an animation's small quaternion tracks.
struct CTrackSamplePack
{
    static constexpr size_t MaxHeaders = 256;
    static constexpr size_t MaxKeys = 65536;
    static constexpr size_t MaxKeysPerTrack = 255;

    std::vector<CSampledTrackHeader> TrackHeaders;
    std::vector<uint8> KeyFrames;
    std::vector<CQuatPack> Keys;
};

/// A sampled quaternion track whose data lies in a pack, which must outlive it.
class CTrackSampledQuatSmallHeader final : public ITrack
{
public:
    KVMISC_CLASS_NAME(CTrackSampledQuatSmallHeader)

    CTrackSampledQuatSmallHeader(const CTrackSamplePack &pack, uint8 headerId, uint8 keyCount, uint16 keyOffset);

    /// There is no stored form: throws EStream.
    void serial(IStream &stream) override;

    float getBeginTime() const override { return getHeader().BeginTime; }
    float getEndTime() const override { return getHeader().EndTime; }
    bool getLoopMode() const override { return getHeader().LoopMode; }
    const IAnimatedValue &eval(float time, CAnimValueSet &block) const override;

private:
    const CSampledTrackHeader &getHeader() const { return _Pack->TrackHeaders[_HeaderId]; }
    CSamplePosition evalTime(float time) const;

    const CTrackSamplePack *_Pack;
    uint8 _HeaderId;
    uint8 _KeyCount;
    uint16 _KeyOffset;
};

} // namespace KV3D
