/*
 * Blends and copies the values that animation tracks produce. The blend factor is the weight of
 * the value already held: 1 keeps it and 0 takes the other. The other value must have the same
 * concrete type, since the casts are unchecked.
 */
#include "wyx/3d/animation/animated_value.h"

#include "wyx/misc/math/rounding.h"

namespace KV3D
{

template <class T>
void CAnimatedValueBlendable<T>::blend(const IAnimatedValue &other, float blendFactor)
{
    const T &otherValue = static_cast<const CAnimatedValueBlendable &>(other).Value;
    if constexpr (std::is_same_v<T, CQuat>)
        Value = CQuat::slerp(Value, otherValue, 1 - blendFactor);
    else if constexpr (std::is_same_v<T, CRGBA>)
        Value.blendByFactor(otherValue, Value, KVMISC::truncateToInt(blendFactor * 256));
    else if constexpr (std::is_same_v<T, sint32>)
        Value = KVMISC::truncateToInt(double(Value) * blendFactor + otherValue * (1.0 - blendFactor));
    // Factors of 0 and 1 keep one value whole, where an infinite other value times 0 would give NaN.
    else if (blendFactor == 0)
        Value = otherValue;
    else if (blendFactor != 1)
        Value = Value * blendFactor + otherValue * (1 - blendFactor);
}

template <class T>
void CAnimatedValueBlendable<T>::copy(const IAnimatedValue &other)
{
    Value = static_cast<const CAnimatedValueBlendable &>(other).Value;
}

template <class T>
void CAnimatedValueNotBlendable<T>::blend(const IAnimatedValue &other, float blendFactor)
{
    // There is no halfway value, so the heavier side wins whole; at exactly 0.5 the held value
    // stays.
    if (blendFactor < 0.5f)
        copy(other);
}

template <class T>
void CAnimatedValueNotBlendable<T>::copy(const IAnimatedValue &other)
{
    Value = static_cast<const CAnimatedValueNotBlendable &>(other).Value;
}

// The bodies are visible only here, so a further value type needs its own line below.
template class CAnimatedValueBlendable<float>;
template class CAnimatedValueBlendable<sint32>;
template class CAnimatedValueBlendable<CVector>;
template class CAnimatedValueBlendable<CQuat>;
template class CAnimatedValueBlendable<CRGBA>;
template class CAnimatedValueNotBlendable<bool>;
template class CAnimatedValueNotBlendable<std::string>;

} // namespace KV3D
