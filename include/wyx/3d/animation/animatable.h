#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"

#include <string>

namespace KV3D
{

class CChannelMixer;
class IAnimatedValue;
class ITrack;

/// An object with up to 32 values that animations can drive.
///
/// Writing a value sets its touch bit, and a bit in each father above, so that a consumer recomputes only what has
/// changed. The consumer clears the bits.
class IAnimatable : public CRefCount
{
public:
    /// Null, or an empty name, for an id that the class does not have.
    virtual IAnimatedValue *getValue(uint32 valueId) = 0;
    virtual const char *getValueName(uint32 valueId) const = 0;
    virtual ITrack *getDefaultTrack(uint32 valueId) = 0;

    /// Makes each value the channel named `prefix` followed by the value's name.
    virtual void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) = 0;

    /// `father` is borrowed and may be null; `ownerBit` stands for this object among the father's touch bits.
    void attachToFather(IAnimatable *father, uint32 ownerBit);

    bool isTouched(uint32 bit) const { return (_TouchBits >> bit & 1) != 0; }
    void setTouch(uint32 bit) { _TouchBits |= 1u << bit; }
    void clearTouch(uint32 bit) { _TouchBits &= ~(1u << bit); }

    /// Marks a value as written: its own bit, the bit that stands for all values of the object, and the fathers'.
    void touch(uint32 valueId, uint32 ownerValueId)
    {
        setTouch(valueId);
        setTouch(ownerValueId);
        propagateTouch();
    }

    void propagateTouch();

protected:
    /// Declares how many touch bits the class uses.
    static void resize(uint32 count);

    /// Returns the channel id, or -1 when no animation of the mixer's set has that channel.
    sint32 addValue(CChannelMixer *chanMixer, uint32 valueId, uint32 ownerValueId, const std::string &prefix,
                    bool detail);

private:
    uint32 _TouchBits = 0;
    IAnimatable *_Father = nullptr;
    uint32 _FatherOwnerBit = 0;
};

} // namespace KV3D
