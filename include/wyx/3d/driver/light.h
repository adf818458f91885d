#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// One light as the driver takes it, in world space. At distance d it is divided by
/// constant + linear d + quadratic d^2.
class CLight
{
public:
    enum TLightMode
    {
        DirectionalLight,
        PointLight,
        SpotLight
    };

    void setupDirectional(KVMISC::CRGBA ambient, KVMISC::CRGBA diffuse, KVMISC::CRGBA specular,
                          const KVMISC::CVector &direction, float constant = 1, float linear = 0, float quadratic = 0);
    void setupPointLight(KVMISC::CRGBA ambient, KVMISC::CRGBA diffuse, KVMISC::CRGBA specular,
                         const KVMISC::CVector &position, const KVMISC::CVector &direction, float constant = 1,
                         float linear = 0, float quadratic = 0);
    /// `cutoff` is in radians.
    void setupSpotLight(KVMISC::CRGBA ambient, KVMISC::CRGBA diffuse, KVMISC::CRGBA specular,
                        const KVMISC::CVector &position, const KVMISC::CVector &direction, float exponent, float cutoff,
                        float constant = 1, float linear = 0, float quadratic = 0);

    /// Approximates a light that fades between two distances. An end of 0 puts it out.
    void setupAttenuation(float farBegin, float farEnd);
    void setNoAttenuation() { setCoefficients(1, 0, 0); }
    /// The exponent that leaves 90% of the light at `angle` from the axis.
    void setupSpotExponent(float angle);
    /// The exponent that leaves `share` of the light at the angle with that cosine. Always finite.
    static float computeSpotExponent(double share, double cosine);

    TLightMode getMode() const { return _Mode; }
    KVMISC::CRGBA getAmbient() const { return _Ambient; }
    KVMISC::CRGBA getDiffuse() const { return _Diffuse; }
    KVMISC::CRGBA getSpecular() const { return _Specular; }
    const KVMISC::CVector &getPosition() const { return _Position; }
    const KVMISC::CVector &getDirection() const { return _Direction; }
    float getExponent() const { return _Exponent; }
    float getCutoff() const { return _Cutoff; }
    float getConstantAttenuation() const { return _ConstantAttenuation; }
    float getLinearAttenuation() const { return _LinearAttenuation; }
    float getQuadraticAttenuation() const { return _QuadraticAttenuation; }

private:
    void setCoefficients(float constant, float linear, float quadratic);

    TLightMode _Mode = DirectionalLight;
    KVMISC::CRGBA _Ambient = KVMISC::CRGBA::Black;
    KVMISC::CRGBA _Diffuse = KVMISC::CRGBA::Black;
    KVMISC::CRGBA _Specular = KVMISC::CRGBA::Black;
    KVMISC::CVector _Position;
    KVMISC::CVector _Direction;
    float _Exponent = 0;
    float _Cutoff = 0;
    float _ConstantAttenuation = 1;
    float _LinearAttenuation = 0;
    float _QuadraticAttenuation = 0;
};

} // namespace KV3D
