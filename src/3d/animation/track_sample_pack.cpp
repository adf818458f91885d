/*
 * Moves small sampled rotation tracks into a shared pack, in two passes. The first counts keys and
 * gathers the distinct headers; the second copies each track's keys into the pack and returns a
 * light track that refers to them by header index, key count and offset. The pack's arrays must
 * have their full size before the second pass, which copies without growing them. The light tracks
 * keep a plain pointer to the pack, so it must outlive them.
 */
#include "wyx/3d/animation/track_sample_pack.h"

#include "sample_search.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

bool CTrackSampledQuat::fitsSamplePack(uint32 keysBefore) const
{
    // The pack counts each track's frames from 0, where a block read from a file may start later.
    const bool startsAtZero = _TimeBlocks.empty() || _TimeBlocks.front().FrameOffset == 0;
    // Several blocks would need a frame offset for each, and the packed track has a single list of
    // frames. The two key limits are checked in both passes.
    return _TimeBlocks.size() <= 1 && startsAtZero && _Keys.size() <= CTrackSamplePack::MaxKeysPerTrack &&
           keysBefore + _Keys.size() <= CTrackSamplePack::MaxKeys;
}

bool CTrackSampledQuat::applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter &quatCounter) const
{
    // A header that holds a NaN would not be found again in the second pass.
    if (!fitsSamplePack(quatCounter.KeyCount) || _Header != _Header)
        return false;

    auto &headers = quatCounter.TrackHeaders;
    if (std::ranges::find(headers, _Header) == headers.end())
    {
        // A full table refuses only tracks with a new header; those that share a known one still
        // fit.
        if (headers.size() == CTrackSamplePack::MaxHeaders)
            return false;
        headers.push_back(_Header);
    }
    // Counted only after every refusal is past, so the total covers accepted tracks alone.
    quatCounter.KeyCount += _Keys.size();
    return true;
}

std::unique_ptr<ITrack> CTrackSampledQuat::applyTrackQuatHeaderCompressionPass1(uint32 &globalKeyOffset,
                                                                                CTrackSamplePack &pack) const
{
    const auto header = std::ranges::find(pack.TrackHeaders, _Header);
    // A track that does not fit, or whose header is not in the pack, gets null and leaves the
    // offset where it was.
    if (!fitsSamplePack(globalKeyOffset) || header == pack.TrackHeaders.end())
        return nullptr;

    // With an offset of 100 and 20 keys, the track takes entries 100 to 119 and the next one
    // starts at 120.
    const uint32 offset = globalKeyOffset;
    globalKeyOffset += _Keys.size();
    if (!_Keys.empty())
    {
        std::ranges::copy(_TimeBlocks.front().KeyFrames, pack.KeyFrames.begin() + offset);
        std::ranges::copy(_Keys, pack.Keys.begin() + offset);
    }
    return std::make_unique<CTrackSampledQuatSmallHeader>(pack, uint8(header - pack.TrackHeaders.begin()),
                                                          uint8(_Keys.size()), uint16(offset));
}

CTrackSampledQuatSmallHeader::CTrackSampledQuatSmallHeader(const CTrackSamplePack &pack, uint8 headerId, uint8 keyCount,
                                                           uint16 keyOffset)
    : _Pack(&pack), _HeaderId(headerId), _KeyCount(keyCount), _KeyOffset(keyOffset)
{
}

void CTrackSampledQuatSmallHeader::serial(IStream &stream)
{
    throw KVMISC::EStream(stream, "a track with a compressed header cannot be stored");
}

CSamplePosition CTrackSampledQuatSmallHeader::evalTime(float time) const
{
    // A lone key needs no time computation, so the header is not consulted.
    if (_KeyCount == 1)
        return {};

    const CSampledTrackHeader &header = getHeader();
    const auto frames = std::span(_Pack->KeyFrames).subspan(_KeyOffset, _KeyCount);
    kvassertAs(!header.LoopMode || header.TotalRange > 0, "trackHeader.TotalRange>0");
    const float localTime = header.wrapLocalTime(time);
    const auto key = static_cast<uint32>(findLastNotAbove(frames, header.getFrame(localTime)));
    // The last key has no successor, and no factor tells blendPackedKeys not to read one. This
    // matters because eval passes it the rest of the pack, where the next entry may belong to
    // another track.
    if (key + 1 >= _KeyCount)
        return {key, std::nullopt};
    return {key, header.getFactor(localTime, frames[key], frames[key + 1])};
}

const IAnimatedValue &CTrackSampledQuatSmallHeader::eval(float time, CAnimValueSet &block) const
{
    // Without keys the block keeps the value it came with.
    if (_KeyCount != 0)
        block.QuatValue.Value = blendPackedKeys(std::span(_Pack->Keys).subspan(_KeyOffset), evalTime(time));
    return block.QuatValue;
}

} // namespace KV3D
