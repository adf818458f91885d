/*
 * Implements a track that has the same value at all times. eval ignores the time and copies the
 * value into the caller's block, so the returned reference belongs to the block and not to the
 * track.
 */
#include "wyx/3d/animation/track_default.h"

#include "wyx/misc/stream/stream.h"

namespace KV3D
{
namespace
{

// The fallback is null, from which no std::string can be made, so every type instantiated at the
// end needs a specialisation. registerTracks uses these names as registry keys.
template <class T>
constexpr const char *ClassName = nullptr;
template <>
constexpr const char *ClassName<float> = "CTrackDefaultFloat";
template <>
constexpr const char *ClassName<CVector> = "CTrackDefaultVector";
template <>
constexpr const char *ClassName<CQuat> = "CTrackDefaultQuat";
template <>
constexpr const char *ClassName<sint32> = "CTrackDefaultInt";
template <>
constexpr const char *ClassName<CRGBA> = "CTrackDefaultRGBA";
template <>
constexpr const char *ClassName<std::string> = "CTrackDefaultString";
template <>
constexpr const char *ClassName<bool> = "CTrackDefaultBool";

} // namespace

template <class T>
std::string CTrackDefault<T>::getClassName() const
{
    return ClassName<T>;
}

template <class T>
void CTrackDefault<T>::serial(IStream &stream)
{
    // The version goes before the value, so both directions must keep this order.
    stream.serialClassVersion(0);
    stream.serial(_Value);
}

template <class T>
const IAnimatedValue &CTrackDefault<T>::eval(float, CAnimValueSet &block) const
{
    auto &target = block.pickValue<T>();
    target.Value = _Value;
    return target;
}

template class CTrackDefault<float>;
template class CTrackDefault<CVector>;
template class CTrackDefault<CQuat>;
template class CTrackDefault<sint32>;
template class CTrackDefault<CRGBA>;
template class CTrackDefault<std::string>;
template class CTrackDefault<bool>;

} // namespace KV3D
