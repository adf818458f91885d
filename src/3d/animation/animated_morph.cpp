/*
 * Animates the single blend factor of a morph target. The factor starts at the default of the
 * shared description, which must outlive this object, and a channel mixer drives it afterwards.
 */
#include "wyx/3d/animation/animated_morph.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CMorphDesc::serial(IStream &stream)
{
    // Only the name is stored; reading leaves DefaultFactor as it was.
    stream.serial(Name);
}

CAnimatedMorph::CAnimatedMorph(CMorphDesc *mb) : _MorphBase(mb)
{
    kvassert(mb);
    resize(AnimValueCount);
    if (mb)
        _Factor.Value = mb->DefaultFactor.getDefault();
}

IAnimatedValue *CAnimatedMorph::getValue(uint32 valueId)
{
    return valueId == FactorValue ? &_Factor : nullptr;
}

const char *CAnimatedMorph::getValueName(uint32 valueId) const
{
    return valueId == FactorValue ? "MorphFactor" : "";
}

ITrack *CAnimatedMorph::getDefaultTrack(uint32 valueId)
{
    kvassert(_MorphBase);
    // Null both for a missing description and for an unknown id.
    return _MorphBase && valueId == FactorValue ? &_MorphBase->DefaultFactor : nullptr;
}

void CAnimatedMorph::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    addValue(chanMixer, FactorValue, OwnerBit, prefix, true);
}

} // namespace KV3D
