/*
 * Passes change marks from an animated object up through its fathers, and offers its values to a
 * channel mixer under prefixed names. Derived classes supply the values, names and default tracks
 * that registration asks for.
 */
#include "wyx/3d/animation/animatable.h"

#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/misc/log/debug.h"

namespace KV3D
{

void IAnimatable::attachToFather(IAnimatable *father, uint32 ownerBit)
{
    _Father = father;
    _FatherOwnerBit = ownerBit;
    propagateTouch();
}

void IAnimatable::propagateTouch()
{
    // The climb ends at the first father already marked, so a set bit must mean that the fathers
    // above it are marked too.
    for (IAnimatable *son = this; son->_Father && !son->_Father->isTouched(son->_FatherOwnerBit); son = son->_Father)
        son->_Father->setTouch(son->_FatherOwnerBit);
}

void IAnimatable::resize(uint32 count)
{
    kvassertAs(count <= 32, "count<=32");
}

sint32 IAnimatable::addValue(CChannelMixer *chanMixer, uint32 valueId, uint32 ownerValueId, const std::string &prefix,
                             bool detail)
{
    kvassert(chanMixer);
    if (!chanMixer)
        return -1;
    return chanMixer->addChannel(prefix + getValueName(valueId), this, getValue(valueId), getDefaultTrack(valueId),
                                 valueId, ownerValueId, detail);
}

} // namespace KV3D
