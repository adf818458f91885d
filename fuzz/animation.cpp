// Animations, read and then played as the channel mixer plays them.
#include "wyx/3d/animation/animation.h"
#include "input.h"
#include "wyx/3d/scene/register_3d.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// libFuzzer calls this once before the first input, so the classes are registered by the time a
// stream is read.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

// The result of readStream is dropped, so a refused input ends in 0 just as one that plays
// through. Only a mismatch between the two plays ends in an abort, which libFuzzer reports as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KV3D::CAnimation animation;
                           stream.serial(animation);

                           // Before, at and after both ends, between them, and the dates a damaged clock gives.
                           const float begin = animation.getBeginTime();
                           const float end = animation.getEndTime();
                           // With begin 0 and end 3, the first five dates are -1, 0, 1, 3 and 4.
                           const float dates[] = {begin - 1,
                                                  begin,
                                                  begin + (end - begin) / 3,
                                                  end,
                                                  end + 1,
                                                  0,
                                                  std::numeric_limits<float>::quiet_NaN(),
                                                  std::numeric_limits<float>::infinity(),
                                                  std::numeric_limits<float>::max()};
                           KV3D::CAnimValueSet values;
                           // The rotations played, so that the compressed tracks can be held to them.
                           const auto play = [&]
                           {
                               std::vector<KV3D::CQuat> played;
                               for (uint32 trackId = 0; trackId < animation.getTrackCount(); ++trackId)
                                   for (const float date : dates)
                                   {
                                       // Reset before each eval: a track that leaves QuatValue
                                       // alone then yields 1, 2, 3, 4 in both plays, not a
                                       // rotation left over from the track or date before.
                                       values.QuatValue.Value = KV3D::CQuat(1, 2, 3, 4);
                                       animation.getTrack(trackId)->eval(date, values);
                                       played.push_back(values.QuatValue.Value);
                                   }
                               return played;
                           };
                           // Must be played before the compression below, which changes this same
                           // animation; play fetches the tracks anew at each call, so its second
                           // run meets the compressed ones.
                           const std::vector<KV3D::CQuat> plain = play();
                           // As an optimised animation set plays it, which gives the same rotations.
                           animation.applyTrackQuatHeaderCompression();
                           const std::vector<KV3D::CQuat> compressed = play();
                           // Both lists hold nine dates per track in the same order, so index 20
                           // is track 2 at its third date. The comparison is of bytes: a NaN
                           // matches an identical NaN, which == would refuse, while 0 and -0
                           // differ.
                           for (size_t index = 0; index < plain.size(); ++index)
                               if (std::memcmp(&plain[index], &compressed[index], sizeof(KV3D::CQuat)) != 0)
                                   std::abort();
                       });
    return 0;
}
