// Animation sets, read, thinned and built, then built again with optimised headers and played.
#include "wyx/3d/animation/animation_set.h"
#include "input.h"
#include "wyx/3d/scene/register_3d.h"

#include <limits>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

// Nothing is compared here: a run fails only if reading, building or playing crashes or trips a
// check. Refused inputs also return 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KV3D::CAnimationSet set;
                           stream.serial(set);
                           // Set ahead of build, so that the divisor is in place when the set is
                           // built.
                           set.setSampleDivisor(2);
                           set.build();

                           KV3D::CAnimationSet optimised(true);
                           // Each animation is moved, not copied, into a new object that the
                           // second set receives. From here on the first set serves only for its
                           // count and names, its animations having been moved from.
                           for (uint32 id = 0; id < set.getAnimationCount(); ++id)
                               optimised.addAnimation(set.getAnimationName(id), std::make_unique<KV3D::CAnimation>(
                                                                                    std::move(*set.getAnimation(id))));
                           optimised.build();

                           KV3D::CAnimValueSet values;
                           // Runs after the second build, so the tracks are played as that build
                           // leaves them. One value set serves every track, since no result is
                           // read back.
                           for (uint32 id = 0; id < optimised.getAnimationCount(); ++id)
                           {
                               KV3D::CAnimation &animation = *optimised.getAnimation(id);
                               const float begin = animation.getBeginTime();
                               const float end = animation.getEndTime();
                               const float dates[] = {begin - 1,
                                                      begin,
                                                      begin + (end - begin) / 3,
                                                      end,
                                                      end + 1,
                                                      std::numeric_limits<float>::quiet_NaN(),
                                                      std::numeric_limits<float>::infinity()};
                               // Seven dates per track, the last two being NaN and infinity: a set
                               // of two animations with three tracks each makes 42 calls of eval.
                               for (uint32 trackId = 0; trackId < animation.getTrackCount(); ++trackId)
                                   for (const float date : dates)
                                       animation.getTrack(trackId)->eval(date, values);
                               // The channel names belong to the whole set, and each animation is
                               // asked for all of them without first checking that it has such a
                               // track. The lookup itself is the test, so its result is dropped.
                               for (uint32 channel = 0; channel < optimised.getChannelCount(); ++channel)
                                   animation.getTrackByName(optimised.getChannelName(channel));
                           }
                       });
    return 0;
}
