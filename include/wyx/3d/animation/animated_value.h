#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/quat.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

#include <string>
#include <type_traits>

namespace KV3D
{

/// What a track evaluates into and a channel mixer writes. `other` must be of the receiver's own class.
class IAnimatedValue
{
public:
    virtual ~IAnimatedValue() = default;

    /// Factor 1 keeps this value, factor 0 takes the other.
    virtual void blend(const IAnimatedValue &other, float blendFactor) = 0;
    virtual void copy(const IAnimatedValue &other) = 0;
};

/// For float, sint32, CVector, CQuat and CRGBA. Quaternions are not turned towards the shorter arc.
template <class T>
class CAnimatedValueBlendable final : public IAnimatedValue
{
public:
    T Value{};

    void blend(const IAnimatedValue &other, float blendFactor) override;
    void copy(const IAnimatedValue &other) override;
};

/// For bool and string: the heavier side wins, and this one at a tie.
template <class T>
class CAnimatedValueNotBlendable final : public IAnimatedValue
{
public:
    T Value{};

    void blend(const IAnimatedValue &other, float blendFactor) override;
    void copy(const IAnimatedValue &other) override;
};

extern template class CAnimatedValueBlendable<float>;
extern template class CAnimatedValueBlendable<sint32>;
extern template class CAnimatedValueBlendable<CVector>;
extern template class CAnimatedValueBlendable<CQuat>;
extern template class CAnimatedValueBlendable<CRGBA>;
extern template class CAnimatedValueNotBlendable<bool>;
extern template class CAnimatedValueNotBlendable<std::string>;

/// One animated value of each type: room for the result of any track.
struct CAnimValueSet
{
    CAnimatedValueNotBlendable<bool> BoolValue;
    CAnimatedValueBlendable<sint32> IntValue;
    CAnimatedValueBlendable<float> FloatValue;
    CAnimatedValueBlendable<CVector> VectorValue;
    CAnimatedValueNotBlendable<std::string> StringValue;
    CAnimatedValueBlendable<CQuat> QuatValue;
    CAnimatedValueBlendable<CRGBA> ColorValue;

    /// The member that holds a T.
    template <class T>
    auto &pickValue()
    {
        if constexpr (std::is_same_v<T, bool>)
            return BoolValue;
        else if constexpr (std::is_same_v<T, sint32>)
            return IntValue;
        else if constexpr (std::is_same_v<T, float>)
            return FloatValue;
        else if constexpr (std::is_same_v<T, CVector>)
            return VectorValue;
        else if constexpr (std::is_same_v<T, std::string>)
            return StringValue;
        else if constexpr (std::is_same_v<T, CQuat>)
            return QuatValue;
        else
            return ColorValue;
    }
};

} // namespace KV3D
