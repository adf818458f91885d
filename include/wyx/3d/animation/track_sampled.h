#pragma once

#include "wyx/3d/animation/quat_pack.h"
#include "wyx/3d/animation/track.h"

#include <optional>
#include <span>
#include <vector>

namespace KV3D
{

/// The keys that make a sampled track's value at one time.
struct CSamplePosition
{
    uint32 Key = 0;
    /// The share of the key after it; nothing at or past the last key.
    std::optional<float> Factor;
};

/// The range of a sampled track and the duration of its frames.
struct CSampledTrackHeader
{
    bool LoopMode = true;
    float BeginTime = 0;
    float EndTime = 0;
    float TotalRange = 0;
    float InvTotalRange = 0;
    float DeltaTime = 0;
    float InvDeltaTime = 0;

    /// The time since the beginning, brought into the range when the track loops.
    float getLocalTime(float time) const;
    /// The same without asserting a range, for callers that assert it in their own words.
    float wrapLocalTime(float time) const;
    sint32 getFrame(float localTime) const;
    /// From 0 at `frame0` to 1 at `frame1`.
    float getFactor(float localTime, uint32 frame0, uint32 frame1) const;

    bool operator==(const CSampledTrackHeader &) const = default;
};

/// Keys at whole frames of one constant step. A key's frame takes one byte, counted from the start of its block.
class CTrackSampledCommon : public ITrack
{
public:
    float getBeginTime() const override { return _Header.BeginTime; }
    float getEndTime() const override { return _Header.EndTime; }
    bool getLoopMode() const override { return _Header.LoopMode; }
    void setLoopMode(bool loop) { _Header.LoopMode = loop; }

    /// The frame of each key.
    std::vector<uint16> getKeyFrames() const;

protected:
    struct CTimeBlock
    {
        uint16 FrameOffset = 0;
        /// The index of the block's first key.
        uint32 KeyOffset = 0;
        std::vector<uint8> KeyFrames;

        void serial(IStream &stream);
    };

    /// False, with the track left empty, when the arguments fail an assertion.
    bool buildCommon(std::span<const uint16> timeList, size_t keyCount, float beginTime, float endTime);

    /// There must be keys.
    CSamplePosition evalTime(float time, size_t numKeys) const;

    /// Thins the time blocks and returns the indices of the keys that stay.
    std::vector<uint32> applySampleDivisorCommon(uint32 sampleDivisor);

    void serialCommon(IStream &stream);
    void serialCommonFields(IStream &stream);

    /// Throws EInvalidDataStream unless the blocks number exactly `keyCount` keys, and a looping track with several
    /// keys has a range of some length.
    void checkTimeBlocks(const IStream &stream, size_t keyCount) const;

    CSampledTrackHeader _Header;
    std::vector<CTimeBlock> _TimeBlocks;
};

class CTrackSampledQuat final : public CTrackSampledCommon
{
public:
    KVMISC_CLASS_NAME(CTrackSampledQuat)

    /// `timeList` holds each key's frame: from 0, rising by 255 at most. The last frame lies at `endTime`.
    void build(std::span<const uint16> timeList, std::span<const CQuat> keyList, float beginTime, float endTime);

    void serial(IStream &stream) override;
    const IAnimatedValue &eval(float time, CAnimValueSet &block) const override;
    void applySampleDivisor(uint32 sampleDivisor) override;
    bool applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter &quatCounter) const override;
    std::unique_ptr<ITrack> applyTrackQuatHeaderCompressionPass1(uint32 &globalKeyOffset,
                                                                 CTrackSamplePack &pack) const override;

private:
    bool fitsSamplePack(uint32 keysBefore) const;

    std::vector<CQuatPack> _Keys;
};

class CTrackSampledVector final : public CTrackSampledCommon
{
public:
    KVMISC_CLASS_NAME(CTrackSampledVector)

    /// See CTrackSampledQuat::build.
    void build(std::span<const uint16> timeList, std::span<const CVector> keyList, float beginTime, float endTime);

    void serial(IStream &stream) override;
    const IAnimatedValue &eval(float time, CAnimValueSet &block) const override;
    void applySampleDivisor(uint32 sampleDivisor) override;

private:
    std::vector<CVector> _Keys;
};

} // namespace KV3D
