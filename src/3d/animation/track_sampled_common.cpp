/*
 * Packs the key times of a sampled track, given as 16-bit frame numbers, into blocks of 8-bit
 * offsets, and finds the keys to blend at a date. buildCommon checks the frames, cuts them into
 * blocks and sets the scale between seconds and frames; evalTime goes from date to local time,
 * frame, block and key. Only key indices are handled here, so the caller's key array must keep the
 * numbering of the blocks.
 */
#include "sample_search.h"
#include "time_wrap.h"
#include "wyx/3d/animation/track_sampled.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <functional>

namespace KV3D
{
namespace
{

constexpr sint32 MaxFrameInBlock = 255;

// An empty list passes, and so does a single key at any frame, since evalTime never blends it.
// Longer lists start at 0, rise strictly and leave at most 255 frames between neighbours: 0, 200,
// 455 passes, 0, 256 does not.
bool checkFrames(std::span<const uint16> timeList)
{
    const bool startsAtZero = timeList.empty() || timeList[0] == 0;
    const bool rises = std::ranges::adjacent_find(timeList, std::greater_equal<>()) == timeList.end();
    const auto isTooFar = [](uint16 frame, uint16 next) { return next - frame > MaxFrameInBlock; };
    const bool isDense = std::ranges::adjacent_find(timeList, isTooFar) == timeList.end();

    kvassertAs(startsAtZero || timeList.size() == 1, "timeList[0] == 0");
    kvassertAs(rises, "timeList[i]>timeList[i-1]");
    kvassertAs(isDense, "timeList[i]-timeList[i-1] <= 255");
    return timeList.size() == 1 || (startsAtZero && rises && isDense);
}

} // namespace

float CSampledTrackHeader::getLocalTime(float time) const
{
    kvassertAs(!LoopMode || TotalRange > 0, "_TotalRange>0");
    return wrapLocalTime(time);
}

float CSampledTrackHeader::wrapLocalTime(float time) const
{
    if (!LoopMode)
        return time - BeginTime;
    return wrapTime(time - BeginTime, 0, TotalRange, InvTotalRange);
}

sint32 CSampledTrackHeader::getFrame(float localTime) const
{
    return std::clamp(KVMISC::floorToInt(InvDeltaTime * localTime), 0, 65535);
}

float CSampledTrackHeader::getFactor(float localTime, uint32 frame0, uint32 frame1) const
{
    const float time0 = float(frame0) * DeltaTime;
    const float time1 = float(frame1) * DeltaTime;
    const float elapsed = localTime - time0;
    return segmentFraction(frame1 - frame0 == 1 ? elapsed * InvDeltaTime : elapsed / (time1 - time0));
}

void CTrackSampledCommon::CTimeBlock::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(FrameOffset, KeyOffset, KeyFrames);
}

std::vector<uint16> CTrackSampledCommon::getKeyFrames() const
{
    std::vector<uint16> frames;
    for (const CTimeBlock &block : _TimeBlocks)
        for (const uint8 frame : block.KeyFrames)
            frames.push_back(uint16(block.FrameOffset + frame));
    return frames;
}

bool CTrackSampledCommon::buildCommon(std::span<const uint16> timeList, size_t keyCount, float beginTime, float endTime)
{
    // Cleared before the checks, so a refused build leaves no blocks of an earlier one behind.
    // Only the loop mode outlives the call.
    _TimeBlocks.clear();
    _Header = {_Header.LoopMode, beginTime, endTime};

    const bool hasRange = endTime > beginTime || (beginTime == endTime && keyCount <= 1);
    kvassertAs(hasRange, "endTime>beginTime || (beginTime==endTime && keyList.size()<=1)");
    kvassertAs(keyCount == timeList.size(), "keyList.size()==timeList.size()");
    if (!hasRange || keyCount != timeList.size() || !checkFrames(timeList))
        return false;

    if (keyCount <= 1)
    {
        _TimeBlocks.assign(keyCount, {0, 0, {0}});
        return true;
    }

    for (uint32 key = 0; key < timeList.size(); ++key)
    {
        // The frames 0, 100, 255, 300 give a block at offset 0 holding 0, 100, 255, then one at
        // offset 300 with key offset 3, holding 0. Every block so opens with entry 0, which
        // evalTime relies on.
        if (key == 0 || timeList[key] - _TimeBlocks.back().FrameOffset > MaxFrameInBlock)
            _TimeBlocks.push_back({timeList[key], key, {}});
        _TimeBlocks.back().KeyFrames.push_back(uint8(timeList[key] - _TimeBlocks.back().FrameOffset));
    }

    _Header.TotalRange = endTime - beginTime;
    _Header.InvTotalRange = 1 / _Header.TotalRange;
    // The last frame lies on the end time: 2 seconds and a last frame of 40 give 0.05 seconds a
    // frame. With two keys or more, the checks above leave neither divisor at zero.
    _Header.DeltaTime = _Header.TotalRange / float(timeList.back());
    _Header.InvDeltaTime = 1 / _Header.DeltaTime;
    return true;
}

CSamplePosition CTrackSampledCommon::evalTime(float time, size_t numKeys) const
{
    if (numKeys == 1)
        return {};

    const float localTime = _Header.getLocalTime(time);
    const sint32 frame = _Header.getFrame(localTime);
    const size_t blockIndex = findLastNotAbove(_TimeBlocks, frame, &CTimeBlock::FrameOffset);
    const CTimeBlock &block = _TimeBlocks[blockIndex];
    const size_t entry = findLastNotAbove(block.KeyFrames, frame - block.FrameOffset);

    const auto key = static_cast<uint32>(block.KeyOffset + entry);
    if (key + 1 >= numKeys)
        return {key, std::nullopt};

    // Past the last entry of a block, the next key is the first of the following block, and its
    // frame is that block's offset. With the frames 0, 100, 255, 300 and a current frame of 270,
    // key 2 is found and the next frame is 300.
    const uint32 nextFrame = entry + 1 < block.KeyFrames.size() ? block.FrameOffset + block.KeyFrames[entry + 1]
                                                                : _TimeBlocks[blockIndex + 1].FrameOffset;
    return {key, _Header.getFactor(localTime, block.FrameOffset + block.KeyFrames[entry], nextFrame)};
}

std::vector<uint32> CTrackSampledCommon::applySampleDivisorCommon(uint32 sampleDivisor)
{
    std::vector<uint32> kept;
    uint32 lastKeptFrame = 0;
    for (CTimeBlock &block : _TimeBlocks)
    {
        CTimeBlock thinned{block.FrameOffset, static_cast<uint32>(kept.size()), {}};
        for (uint32 entry = 0; entry < block.KeyFrames.size(); ++entry)
        {
            const uint32 frame = block.FrameOffset + block.KeyFrames[entry];
            // The first and last entries of a block stay, so no block runs empty and the track
            // keeps both its ends. A divisor of 4 thins the frames 0, 2, 4, 6, 7 to 0, 4, 7.
            if (entry != 0 && entry + 1 != block.KeyFrames.size() && frame - lastKeptFrame < sampleDivisor)
                continue;
            lastKeptFrame = frame;
            kept.push_back(block.KeyOffset + entry);
            thinned.KeyFrames.push_back(block.KeyFrames[entry]);
        }
        block = std::move(thinned);
    }
    return kept;
}

void CTrackSampledCommon::serialCommon(IStream &stream)
{
    stream.serialClassVersion(0);
    serialCommonFields(stream);
}

void CTrackSampledCommon::serialCommonFields(IStream &stream)
{
    stream.serial(_Header.LoopMode, _Header.BeginTime, _Header.EndTime, _Header.TotalRange, _Header.InvTotalRange,
                  _Header.DeltaTime, _Header.InvDeltaTime, _TimeBlocks);
}

void CTrackSampledCommon::checkTimeBlocks(const IStream &stream, size_t keyCount) const
{
    size_t numbered = 0;
    for (const CTimeBlock &block : _TimeBlocks)
    {
        // evalTime takes this for granted: no block is empty, and each is numbered from where the
        // one before it ended.
        stream.checkData(!block.KeyFrames.empty() && block.KeyOffset == numbered, "a track's time blocks have a gap");
        numbered += block.KeyFrames.size();
    }
    stream.checkData(numbered == keyCount, "a track's time blocks disagree with its keys");
    // Between two keys the date is wrapped into the range, which must then have a length.
    stream.checkData(!_Header.LoopMode || keyCount < 2 || _Header.TotalRange > 0, "a looping track's range is empty");
}

} // namespace KV3D
