#pragma once

#include "wyx/3d/animation/animation.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// Makes an animation smaller: samples its key-framed rotations and positions at a fixed rate, and keeps only the
/// samples that interpolation cannot give back.
class CAnimationOptimizer
{
public:
    /// Two rotations are equal when the cosine of half the angle between them is within the threshold of 1.
    void setQuaternionThreshold(double lowPrecThre, double highPrecThre);
    /// The distance within which two positions are equal.
    void setVectorThreshold(double lowPrecThre, double highPrecThre);
    /// In samples a second.
    void setSampleFrameRate(float frameRate);

    /// A track whose name contains one of these texts gets the low-precision thresholds.
    void addLowPrecisionName(const std::string &name) { _LowPrecisionNames.push_back(name); }
    void clearLowPrecisionNames() { _LowPrecisionNames.clear(); }
    bool isLowPrecisionName(const std::string &trackName) const;

    /// Replaces `animOut`, which begins and ends when `animIn` does. Throws Exception for a track that is too long for
    /// 16-bit frame numbers.
    void optimize(const CAnimation &animIn, CAnimation &animOut) const;

    /// A key-framed rotation or position that has keys.
    static bool isTrackOptimisable(const ITrack &track);

private:
    struct CPrecision
    {
        double MinQuatCosine;
        double MaxDistance;
    };

    std::unique_ptr<ITrack> optimizeTrack(const std::string &name, const ITrack &track,
                                          bool constantsMayBeDefaults) const;

    float _SampleRate = 30;
    CPrecision _Low{1 - 0.0001, 0.001};
    CPrecision _High{1 - 0.000001, 0.0001};
    std::vector<std::string> _LowPrecisionNames;
};

} // namespace KV3D
