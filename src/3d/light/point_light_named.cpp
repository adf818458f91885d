/*
 * Tints a light's default colours with the current animation factor, and streams those defaults
 * together with the light.
 */
#include "wyx/3d/light/point_light_named.h"

#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CPointLightNamed::setLightFactor(CRGBA factor, CRGBA groupColor)
{
    const auto product = [](CRGBA first, CRGBA second)
    {
        first.modulate(first, second);
        return first;
    };
    setAmbient(product(_DefaultAmbient, factor));
    setDiffuse(product(_DefaultDiffuse, factor));
    setSpecular(product(_DefaultSpecular, factor));
    // Uses the group colour alone, so this diffuse leaves out the animation factor.
    _UnanimatedDiffuse = product(_DefaultDiffuse, groupColor);
}

void CPointLightNamed::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    CPointLight::serial(stream);
    stream.serial(AnimatedLight, _DefaultAmbient, _DefaultDiffuse, _DefaultSpecular);
    if (version >= 1)
        stream.serial(LightGroup);
    else
        LightGroup = 0;

    // The stream holds no such value, so the diffuse read by the base class serves until
    // setLightFactor runs.
    if (stream.isReading())
        _UnanimatedDiffuse = getDiffuse();
}

} // namespace KV3D
