#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

#include <list>
#include <numbers>

namespace KV3D
{

class CLight;
class CTransform;

/// R, G and B scaled by a byte for which 255 stands for 1.
constexpr CRGBA scaleByLightFactor(CRGBA color, uint8 factor)
{
    CRGBA scaled;
    scaled.modulateFromScalar(color, factor + (factor >> 7));
    scaled.A = color.A;
    return scaled;
}

/// A point, spot or ambient light in world space. A copy lights no model.
class CPointLight
{
public:
    enum TType : sint32
    {
        PointLight,
        SpotLight,
        AmbientLight
    };

    using TLightedPosition = std::list<CTransform *>::iterator;

    CPointLight();
    CPointLight(const CPointLight &) = default;
    CPointLight &operator=(const CPointLight &) = default;
    ~CPointLight() { resetLightedModels(); }

    void setType(TType type) { _Type = type; }
    void setPosition(const CVector &position) { _Position = position; }
    void setAmbient(CRGBA color) { _Ambient = color; }
    void setDiffuse(CRGBA color) { _Diffuse = color; }
    void setSpecular(CRGBA color) { _Specular = color; }
    void setAddSunAmbient(bool add) { _AddSunAmbient = add; }
    /// Full strength up to `begin`, nothing from `end` on. An end of 0 means that the light never fades. Both are held
    /// to at most 2^126, about 8.5e37, which an infinite distance becomes.
    void setupAttenuation(float begin, float end);
    /// Whether `setupAttenuation` of these would leave the light as it stands, once they are clamped as it does.
    bool hasAttenuation(float begin, float end) const;
    /// Half-angles in radians: full strength within `begin`, nothing beyond `end`.
    void setupSpotAngle(float begin, float end);
    /// Normalised. A vector of no length, or not finite, names no direction and leaves the spot's as it is.
    void setupSpotDirection(const CVector &direction);

    TType getType() const { return _Type; }
    const CVector &getPosition() const { return _Position; }
    CRGBA getAmbient() const { return _Ambient; }
    CRGBA getDiffuse() const { return _Diffuse; }
    CRGBA getSpecular() const { return _Specular; }
    bool getAddSunAmbient() const { return _AddSunAmbient; }
    float getAttenuationBegin() const { return _AttenuationBegin; }
    float getAttenuationEnd() const { return _AttenuationEnd; }
    float getSpotAngleBegin() const { return _SpotAngleBegin; }
    float getSpotAngleEnd() const { return _SpotAngleEnd; }
    const CVector &getSpotDirection() const { return _SpotDirection; }

    /// The ambient colour of a place that has this light as its ambient light.
    CRGBA computeLocalAmbient(CRGBA sunAmbient) const;

    /// From 0 to 1: how strongly the light reaches a sphere whose centre is at `distance` from it.
    float computeAttenuation(const CVector &position, float distance, float modelRadius = 0) const;
    float computeAttenuationAt(const CVector &position) const;

    void setupDriverLight(CLight &light, uint8 factor) const;
    /// For a caller that has folded the attenuation into `factor`.
    void setupDriverLightNoAttenuation(CLight &light, uint8 factor) const;

    /// The position stays valid until it is removed.
    TLightedPosition appendLightedModel(CTransform *model);
    void removeLightedModel(TLightedPosition position);
    /// Makes every model that uses this light choose its lights again. Due after any change to the light.
    void resetLightedModels();

    void serial(IStream &stream);

private:
    /// Models change lights every frame, so removed entries are kept for reuse.
    struct CLightedModels
    {
        std::list<CTransform *> Used;
        std::list<CTransform *> Spare;

        CLightedModels() = default;
        CLightedModels(const CLightedModels &) noexcept {}
        CLightedModels &operator=(const CLightedModels &) noexcept { return *this; }
    };

    void deriveAttenuation();
    void deriveSpot();
    float computeDistanceFactor(float distance) const;
    float computeConeFactor(const CVector &position, float distance, float modelRadius) const;

    TType _Type = PointLight;
    CVector _Position;
    CRGBA _Ambient = CRGBA::Black;
    CRGBA _Diffuse = CRGBA::White;
    CRGBA _Specular = CRGBA::White;

    float _AttenuationBegin = 10;
    float _AttenuationEnd = 30;
    float _InvAttenuationRange = 0;
    float _ConstantAttenuation = 1;
    float _LinearAttenuation = 0;
    float _QuadraticAttenuation = 0;

    CVector _SpotDirection = CVector::J;
    float _SpotAngleBegin = std::numbers::pi_v<float> / 4;
    float _SpotAngleEnd = std::numbers::pi_v<float> / 2;
    float _CosSpotAngleEnd = 0;
    float _InvCosSpotRange = 0;
    float _SpotExponent = 0;

    bool _AddSunAmbient = false;
    CLightedModels _LightedModels;
};

/// A light that may serve a position. The greater influence sorts first.
struct CPointLightInfluence
{
    CPointLight *PointLight = nullptr;
    float Influence = 0;
    /// As given, before the lighting manager weighted it.
    float SourceInfluence = 0;
    float Distance = 0;

    bool operator<(const CPointLightInfluence &other) const { return Influence > other.Influence; }
};

} // namespace KV3D
