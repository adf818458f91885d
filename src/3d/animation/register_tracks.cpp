/*
 * Enters the keyframer, default and sampled track classes into the class registry, each under the
 * name that it reports itself.
 */
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/animation/track_keyframer.h"
#include "wyx/3d/animation/track_sampled.h"
#include "wyx/misc/stream/class_registry.h"

namespace KV3D
{
namespace
{

// Expands to one registration per listed type, in order. A temporary is built just to ask its
// name, so each type must be default constructible.
template <class... Tracks>
void registerTracks()
{
    (KVMISC::CClassRegistry::registerClass<Tracks>(Tracks().getClassName()), ...);
}

} // namespace

void registerTrackClasses()
{
    registerTracks<CTrackKeyFramerTCBFloat, CTrackKeyFramerTCBVector, CTrackKeyFramerTCBQuat, CTrackKeyFramerTCBInt,
                   CTrackKeyFramerTCBRGBA>();
    registerTracks<CTrackKeyFramerBezierFloat, CTrackKeyFramerBezierVector, CTrackKeyFramerBezierQuat,
                   CTrackKeyFramerBezierInt, CTrackKeyFramerBezierRGBA>();
    registerTracks<CTrackKeyFramerLinearFloat, CTrackKeyFramerLinearVector, CTrackKeyFramerLinearQuat,
                   CTrackKeyFramerLinearInt, CTrackKeyFramerLinearRGBA>();
    // Strings and booleans appear only among the constant and default tracks.
    registerTracks<CTrackKeyFramerConstFloat, CTrackKeyFramerConstVector, CTrackKeyFramerConstQuat,
                   CTrackKeyFramerConstInt, CTrackKeyFramerConstString, CTrackKeyFramerConstBool,
                   CTrackKeyFramerConstRGBA>();
    registerTracks<CTrackDefaultFloat, CTrackDefaultVector, CTrackDefaultQuat, CTrackDefaultInt, CTrackDefaultString,
                   CTrackDefaultBool, CTrackDefaultRGBA>();
    // CTrackSampledQuatSmallHeader is left out: its serial throws, so it cannot be stored.
    registerTracks<CTrackSampledQuat, CTrackSampledVector>();
}

} // namespace KV3D
