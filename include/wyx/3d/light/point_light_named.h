#pragma once

#include "wyx/3d/light/point_light.h"

#include <string>

namespace KV3D
{

/// A static light whose colours follow an animated light and a light-map group of the scene.
class CPointLightNamed : public CPointLight
{
public:
    /// Empty for a steady light.
    std::string AnimatedLight;
    uint32 LightGroup = 0;

    /// The default colours are those before any factor.
    void setDefaultAmbient(CRGBA color) { _DefaultAmbient = color; }
    void setDefaultDiffuse(CRGBA color) { _DefaultDiffuse = color; }
    void setDefaultSpecular(CRGBA color) { _DefaultSpecular = color; }
    CRGBA getDefaultAmbient() const { return _DefaultAmbient; }
    CRGBA getDefaultDiffuse() const { return _DefaultDiffuse; }
    CRGBA getDefaultSpecular() const { return _DefaultSpecular; }

    /// The default diffuse under the group colour alone, for what is lit too rarely to follow an animation.
    CRGBA getUnanimatedDiffuse() const { return _UnanimatedDiffuse; }

    void setLightFactor(CRGBA factor) { setLightFactor(factor, factor); }
    void setLightFactor(CRGBA factor, CRGBA groupColor);

    void serial(IStream &stream);

private:
    CRGBA _DefaultAmbient = getAmbient();
    CRGBA _DefaultDiffuse = getDiffuse();
    CRGBA _DefaultSpecular = getSpecular();
    CRGBA _UnanimatedDiffuse = getDiffuse();
};

} // namespace KV3D
