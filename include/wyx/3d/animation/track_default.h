/*
 * Gives one stored value the interface of a track, so code that evaluates tracks needs no special
 * case for a constant. The base class answers the questions about time, and the template holds the
 * value and writes it out through eval.
 */
#pragma once

#include "wyx/3d/animation/track.h"

#include <string>
#include <utility>

namespace KV3D
{

/// A track with one value at all times: what an animated value shows while no animation drives it.
class ITrackDefault : public ITrack
{
public:
    // Begin and end coincide, so the range has zero length; a caller must not divide by it,
    // although getLoopMode answers true.
    float getBeginTime() const override { return 0; }
    float getEndTime() const override { return 0; }
    bool getLoopMode() const override { return true; }
};

template <class T>
class CTrackDefault final : public ITrackDefault
{
public:
    CTrackDefault() = default;
    // Taken by value and moved, so a temporary string reaches the member without being copied.
    explicit CTrackDefault(T value) : _Value(std::move(value)) {}

    const T &getDefault() const { return _Value; }
    void setDefault(const T &value) { _Value = value; }

    std::string getClassName() const override;
    void serial(IStream &stream) override;
    const IAnimatedValue &eval(float time, CAnimValueSet &block) const override;

private:
    // The braces make a default-constructed float or integer track start at 0 and a bool one at
    // false, rather than indeterminate.
    T _Value{};
};

using CTrackDefaultFloat = CTrackDefault<float>;
using CTrackDefaultVector = CTrackDefault<CVector>;
using CTrackDefaultQuat = CTrackDefault<CQuat>;
using CTrackDefaultInt = CTrackDefault<sint32>;
using CTrackDefaultRGBA = CTrackDefault<CRGBA>;
using CTrackDefaultString = CTrackDefault<std::string>;
using CTrackDefaultBool = CTrackDefault<bool>;

// These declarations stop each including source from instantiating the members that are not
// inline. Another value type needs a matching explicit instantiation definition, or its virtual
// members are undefined at link time.
extern template class CTrackDefault<float>;
extern template class CTrackDefault<CVector>;
extern template class CTrackDefault<CQuat>;
extern template class CTrackDefault<sint32>;
extern template class CTrackDefault<CRGBA>;
extern template class CTrackDefault<std::string>;
extern template class CTrackDefault<bool>;

} // namespace KV3D
