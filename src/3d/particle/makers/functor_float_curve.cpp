#include "wyx/3d/particle/makers/functor_float_curve.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KV3D
{

void CPSFloatCurveFunctor::CCtrlPoint::serial(IStream &stream)
{
    stream.serial(Date, Value);
}

void CPSFloatCurveFunctor::sortCtrlPoints()
{
    // A date that is not a number goes last, so that the order stays strict.
    std::stable_sort(_CtrlPoints.begin(), _CtrlPoints.end(),
                     [](const CCtrlPoint &a, const CCtrlPoint &b)
                     { return a.Date < b.Date || (!std::isnan(a.Date) && std::isnan(b.Date)); });
}

void CPSFloatCurveFunctor::addCtrlPoint(const CCtrlPoint &ctrlPoint)
{
    _CtrlPoints.push_back(ctrlPoint);
    sortCtrlPoints();
    updateSamples();
}

void CPSFloatCurveFunctor::setCtrlPoint(uint32 index, const CCtrlPoint &ctrlPoint)
{
    kvassert(ctrlPoint.Date >= 0 && ctrlPoint.Date <= 1);
    kvassert(index < _CtrlPoints.size());
    if (index >= _CtrlPoints.size())
        return;
    _CtrlPoints[index] = ctrlPoint;
    sortCtrlPoints();
    updateSamples();
}

void CPSFloatCurveFunctor::removeCtrlPoint(uint32 index)
{
    kvassert(_CtrlPoints.size() > 1);
    kvassert(index < _CtrlPoints.size());
    if (index >= _CtrlPoints.size())
        return;
    _CtrlPoints.erase(_CtrlPoints.begin() + index);
    updateSamples();
}

void CPSFloatCurveFunctor::setNumSamples(uint32 numSamples)
{
    kvassert(numSamples > 0);
    kvassert(numSamples <= MaxTableIndexOf<float>);
    if (numSamples > MaxTableIndexOf<float>)
        return;
    _NumSamples = numSamples;
    updateSamples();
}

void CPSFloatCurveFunctor::setSmoothing(bool smoothing)
{
    _Smoothing = smoothing;
    updateSamples();
}

float CPSFloatCurveFunctor::getTangentSlope(uint32 index) const
{
    const size_t count = _CtrlPoints.size();
    if (count < 2 || index >= count)
        return 0;
    const CCtrlPoint &before = _CtrlPoints[index == 0 ? 0 : index - 1];
    const CCtrlPoint &after = _CtrlPoints[index + 1 == count ? index : index + 1];
    return static_cast<float>((double(after.Value) - before.Value) / (double(after.Date) - before.Date));
}

float CPSFloatCurveFunctor::getValue(float date) const
{
    if (_CtrlPoints.empty())
        return 0;
    date = std::clamp(date, 0.f, 1.f);
    const auto next = std::find_if(_CtrlPoints.begin(), _CtrlPoints.end(),
                                   [date](const CCtrlPoint &point) { return point.Date > date; });
    return valueBefore(uint32(next - _CtrlPoints.begin()), date);
}

float CPSFloatCurveFunctor::valueBefore(uint32 nextIndex, float date) const
{
    if (nextIndex == 0)
        return _CtrlPoints.front().Value;
    if (nextIndex == _CtrlPoints.size())
        return _CtrlPoints.back().Value;

    // The first later point follows one that is not later, so the segment has a positive length.
    const CCtrlPoint &prev = _CtrlPoints[nextIndex - 1];
    const CCtrlPoint &next = _CtrlPoints[nextIndex];
    // A segment from a point dated infinitely early has come to its end at every date that is sampled.
    if (prev.Date == -std::numeric_limits<float>::infinity())
        return next.Value;
    const float lambda = (date - prev.Date) / (next.Date - prev.Date);
    // At a point's own date the curve is that point's value, where an infinite next value or segment length times 0
    // would give NaN.
    if (lambda == 0)
        return prev.Value;
    if (!_Smoothing)
        return static_cast<float>(double(lambda) * next.Value + (1 - double(lambda)) * prev.Value);

    const float dt = next.Date - prev.Date;
    const float startTangent = getTangentSlope(nextIndex - 1) * dt;
    const float endTangent = getTangentSlope(nextIndex) * dt;
    const float lambda2 = lambda * lambda;
    const float lambda3 = lambda2 * lambda;
    const double h1 = 2.0 * lambda3 - 3.0 * lambda2 + 1;
    const double h2 = -2.0 * lambda3 + 3.0 * lambda2;
    const double h3 = double(lambda3) - 2.0 * lambda2 + lambda;
    const double h4 = double(lambda3) - lambda2;
    return static_cast<float>(h1 * prev.Value + h2 * next.Value + h3 * startTangent + h4 * endTangent);
}

void CPSFloatCurveFunctor::updateSamples()
{
    const float step = _NumSamples == 0 ? 0 : 1.f / static_cast<float>(_NumSamples);
    _Tab.resize(size_t(_NumSamples) + 1);
    // Dates are summed, not multiplied, and the last may pass 1 by a little: it is clamped. They only grow, and the
    // points are sorted, so the segment is found by walking on rather than searching from the first point again.
    float date = 0;
    uint32 nextIndex = 0;
    const auto numPoints = uint32(_CtrlPoints.size());
    for (float &sample : _Tab)
    {
        const float clamped = std::min(date, 1.f);
        while (nextIndex < numPoints && !(_CtrlPoints[nextIndex].Date > clamped))
            ++nextIndex;
        sample = numPoints == 0 ? 0 : valueBefore(nextIndex, clamped);
        date += step;
    }
    _MinValue = _MaxValue = _Tab.front();
    for (const float sample : _Tab)
    {
        if (sample < _MinValue)
            _MinValue = sample;
        if (sample > _MaxValue)
            _MaxValue = sample;
    }
}

void CPSFloatCurveFunctor::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    if (!stream.isReading())
    {
        stream.serial(_NumSamples, _Smoothing, _CtrlPoints);
        return;
    }
    uint32 numSamples = 0;
    stream.serial(numSamples);
    stream.checkData(numSamples <= MaxTableIndexOf<float>, "curve of too many samples");
    claimTable<float>(stream, numSamples);
    bool smoothing = true;
    std::vector<CCtrlPoint> ctrlPoints;
    stream.serial(smoothing, ctrlPoints);
    _NumSamples = numSamples;
    _Smoothing = smoothing;
    _CtrlPoints = std::move(ctrlPoints);
    sortCtrlPoints();
    updateSamples();
}

} // namespace KV3D
