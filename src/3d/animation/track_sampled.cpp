/*
 * Implements the sampled rotation and vector tracks, which keep their keys here and share the time
 * handling of buildCommon, serialCommon and evalTime. Rotations are held packed in CQuatPack,
 * vectors as they are. The keys and the time blocks must describe the same number of samples, so
 * building, reading and thinning always treat them together.
 */
#include "wyx/3d/animation/track_sampled.h"

#include "sample_search.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{
namespace
{

template <class Key>
void keepOnly(std::vector<Key> &keys, const std::vector<uint32> &ascendingIndices)
{
    // Works in place because distinct ascending indices never point below i, so no key is
    // overwritten before it is read. Indices 0, 2, 4 turn A B C D E into A C E.
    for (size_t i = 0; i < ascendingIndices.size(); ++i)
        keys[i] = keys[ascendingIndices[i]];
    keys.resize(ascendingIndices.size());
    keys.shrink_to_fit();
}

} // namespace

void CTrackSampledQuat::build(std::span<const uint16> timeList, std::span<const CQuat> keyList, float beginTime,
                              float endTime)
{
    _Keys.clear();
    // The old keys are already gone here, so a failed build leaves a track without keys.
    if (!buildCommon(timeList, keyList.size(), beginTime, endTime))
        return;
    for (const CQuat &rotation : keyList)
        _Keys.emplace_back().pack(rotation);
}

void CTrackSampledQuat::serial(IStream &stream)
{
    if (stream.serialClassVersion(1) >= 1)
        serialCommon(stream);
    else
        serialCommonFields(stream);
    stream.serial(_Keys);
    // Needs the number of keys, so it can only run once they have been read.
    checkTimeBlocks(stream, _Keys.size());
}

const IAnimatedValue &CTrackSampledQuat::eval(float time, CAnimValueSet &block) const
{
    if (!_Keys.empty())
        block.QuatValue.Value = blendPackedKeys(_Keys, evalTime(time, _Keys.size()));
    return block.QuatValue;
}

void CTrackSampledQuat::applySampleDivisor(uint32 sampleDivisor)
{
    // A divisor of 0 or 1 leaves the track as it is. Otherwise the keys are cut down to the
    // indices that applySampleDivisorCommon returns.
    if (sampleDivisor >= 2)
        keepOnly(_Keys, applySampleDivisorCommon(sampleDivisor));
}

void CTrackSampledVector::build(std::span<const uint16> timeList, std::span<const CVector> keyList, float beginTime,
                                float endTime)
{
    _Keys.clear();
    if (buildCommon(timeList, keyList.size(), beginTime, endTime))
        _Keys.assign(keyList.begin(), keyList.end());
}

void CTrackSampledVector::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    serialCommon(stream);
    stream.serial(_Keys);
    checkTimeBlocks(stream, _Keys.size());
}

const IAnimatedValue &CTrackSampledVector::eval(float time, CAnimValueSet &block) const
{
    if (!_Keys.empty())
    {
        const auto [key, factor] = evalTime(time, _Keys.size());
        // At a key's own frame the track is that key, where an infinite next key times 0 would give NaN.
        const bool between = factor && *factor != 0;
        // The next key is read only when there is a factor, so the last key never reaches past the
        // end.
        block.VectorValue.Value = between ? blendVector(_Keys[key], _Keys[key + 1], *factor) : _Keys[key];
    }
    return block.VectorValue;
}

void CTrackSampledVector::applySampleDivisor(uint32 sampleDivisor)
{
    if (sampleDivisor >= 2)
        keepOnly(_Keys, applySampleDivisorCommon(sampleDivisor));
}

} // namespace KV3D
