/*
 * Fills in the parameters of a light and derives its attenuation and spot exponent. The
 * directional setup calls the point setup, which calls the spot setup, where the fields are
 * stored.
 */
#include "wyx/3d/driver/light.h"

#include <cmath>

using namespace KVMISC;

namespace KV3D
{

void CLight::setupDirectional(CRGBA ambient, CRGBA diffuse, CRGBA specular, const CVector &direction, float constant,
                              float linear, float quadratic)
{
    setupPointLight(ambient, diffuse, specular, CVector::Null, direction, constant, linear, quadratic);
    // The mode is set after the call, which leaves PointLight behind.
    _Mode = DirectionalLight;
}

void CLight::setupPointLight(CRGBA ambient, CRGBA diffuse, CRGBA specular, const CVector &position,
                             const CVector &direction, float constant, float linear, float quadratic)
{
    setupSpotLight(ambient, diffuse, specular, position, direction, 0, 0, constant, linear, quadratic);
    _Mode = PointLight;
}

void CLight::setupSpotLight(CRGBA ambient, CRGBA diffuse, CRGBA specular, const CVector &position,
                            const CVector &direction, float exponent, float cutoff, float constant, float linear,
                            float quadratic)
{
    _Mode = SpotLight;
    _Ambient = ambient;
    _Diffuse = diffuse;
    _Specular = specular;
    _Position = position;
    _Direction = direction;
    _Exponent = exponent;
    _Cutoff = cutoff;
    setCoefficients(constant, linear, quadratic);
}

void CLight::setupAttenuation(float farBegin, float farEnd)
{
    // A range that ends at zero or below divides the light by a million, which all but puts it
    // out.
    if (farEnd <= 0)
        return setCoefficients(1000000, 0, 0);

    // The later the fade begins, the further out the light falls to an eleventh.
    const float ratio = farBegin / farEnd;
    // The factor rises from 1 to 2 as the ratio goes from 0 to a half, then stays there. With 5
    // and 20 the ratio is 0.25, the factor 1.5 and the distance 30; there the divisor is 1 + 10 /
    // 900 * 900 = 11.
    const float factor = ratio > 0.5f ? 2 : farBegin > 0 ? 2 * ratio + 1 : 1;
    const float distance = farEnd * factor;
    setCoefficients(1, 0, 10 / (distance * distance));
}

void CLight::setupSpotExponent(float angle)
{
    // The light keeps nine tenths of its strength at the given angle from the axis.
    _Exponent = computeSpotExponent(0.9, std::cos(double{angle}));
}

float CLight::computeSpotExponent(double share, double cosine)
{
    // No exponent does that at a right angle or beyond; 0 is the limit.
    if (!(cosine > 0))
        return 0;
    const double divisor = std::log(cosine);
    // Solves cosine ^ exponent = share for the exponent. A share of 0.9 at cosine 0.5 gives -0.105
    // / -0.693, about 0.15.
    return static_cast<float>(std::log(share) / (divisor != 0 ? divisor : 0.0001));
}

void CLight::setCoefficients(float constant, float linear, float quadratic)
{
    _ConstantAttenuation = constant;
    _LinearAttenuation = linear;
    _QuadraticAttenuation = quadratic;
}

} // namespace KV3D
