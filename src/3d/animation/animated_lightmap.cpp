/*
 * Animates one colour factor of a lightmap and combines it with the scene's colour for each light
 * group. The mixer writes the factor, updateGroupColors turns it into a table, and getFactor reads
 * that table, so a new factor shows for a listed group only after the next update.
 */
#include "wyx/3d/animation/animated_lightmap.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

CAnimatedLightmap::CAnimatedLightmap(uint32 lightGroupCount) : _GroupColors(lightGroupCount, CRGBA::White)
{
    resize(AnimValueCount);
    _Factor.Value = _DefaultFactor.getDefault();
}

void CAnimatedLightmap::updateGroupColors(std::span<const CRGBA> sceneGroupColors)
{
    _GroupColors.resize(sceneGroupColors.size());
    for (size_t group = 0; group < _GroupColors.size(); ++group)
        _GroupColors[group].modulate(sceneGroupColors[group], _Factor.Value);
}

CRGBA CAnimatedLightmap::getFactor(uint32 lightGroup) const
{
    // A group beyond the table gets the bare factor, without any scene colour.
    return lightGroup < _GroupColors.size() ? _GroupColors[lightGroup] : _Factor.Value;
}

IAnimatedValue *CAnimatedLightmap::getValue(uint32 valueId)
{
    if (valueId == FactorValue)
        return &_Factor;
    kvstop();
    return nullptr;
}

const char *CAnimatedLightmap::getValueName(uint32 valueId) const
{
    kvstop();
    return valueId == FactorValue ? "???" : "";
}

ITrack *CAnimatedLightmap::getDefaultTrack(uint32 valueId)
{
    if (valueId == FactorValue)
        return &_DefaultFactor;
    kvstop();
    return nullptr;
}

void CAnimatedLightmap::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    addValue(chanMixer, FactorValue, OwnerBit, prefix, true);
}

} // namespace KV3D
