#pragma once

#include "wyx/3d/particle/makers/functor_values.h"

#include <vector>

namespace KV3D
{

/// A float curve through control points, read from `_NumSamples` + 1 samples taken at even dates from 0 to 1. The
/// curve is constant before its first point and after its last one, and 0 everywhere without points. Every change
/// rebuilds the samples and their bounds at once.
class CPSFloatCurveFunctor
{
public:
    struct CCtrlPoint
    {
        /// Expected in [0, 1].
        float Date = 0;
        float Value = 0;

        void serial(IStream &stream);
    };

    /// The sample at or below the ratio, clamped into the table: ratio 1 alone gives the last sample.
    float operator()(float ratio) const { return lookupSample(std::span<const float>(_Tab), _NumSamples, ratio); }

    /// The points stay sorted by date.
    void addCtrlPoint(const CCtrlPoint &ctrlPoint);
    /// A date outside [0, 1] is reported and kept. An index past the points is reported and changes nothing.
    void setCtrlPoint(uint32 index, const CCtrlPoint &ctrlPoint);
    /// Removing the last point is reported and done. An index past the points is reported and changes nothing.
    void removeCtrlPoint(uint32 index);

    uint32 getNumCtrlPoints() const { return uint32(_CtrlPoints.size()); }
    const CCtrlPoint &getCtrlPoint(uint32 index) const { return _CtrlPoints.at(index); }

    /// 0 is reported and leaves one sample; more than MaxTableIndexOf<float> is reported and changes nothing.
    void setNumSamples(uint32 numSamples);
    uint32 getNumSamples() const { return _NumSamples; }

    /// Hermite segments with the slopes of getTangentSlope, or straight ones.
    void setSmoothing(bool smoothing);
    bool hasSmoothing() const { return _Smoothing; }

    /// The curve itself at `date`, clamped to [0, 1].
    float getValue(float date) const;
    /// The slope at point `index`, from its neighbours, or from the one neighbour at either end; 0 without two
    /// points.
    float getTangentSlope(uint32 index) const;

    /// Rebuilds the samples and their bounds from the points.
    void updateSamples();

    /// The smallest and the largest sample.
    float getMinValue() const { return _MinValue; }
    float getMaxValue() const { return _MaxValue; }

    /// Version 1, the sample count, the smoothing and the points; on reading the points are sorted and the samples
    /// rebuilt, charged to what the stream lets its records unfold to. A count above MaxTableIndexOf<float> throws
    /// EInvalidDataStream, and one whose samples the stream does not grant EStreamOverflow; the functor is then left
    /// as it was.
    void serial(IStream &stream);

private:
    void sortCtrlPoints();
    /// The curve at `date`, in [0, 1], whose first later point is `nextIndex`; there is at least one point.
    float valueBefore(uint32 nextIndex, float date) const;

    std::vector<CCtrlPoint> _CtrlPoints;
    uint32 _NumSamples = 0;
    std::vector<float> _Tab;
    bool _Smoothing = true;
    float _MinValue = 0;
    float _MaxValue = 0;
};

} // namespace KV3D
