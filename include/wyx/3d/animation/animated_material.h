#pragma once

#include "wyx/3d/animation/animatable.h"
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/driver/material.h"

#include <array>
#include <map>
#include <string>

namespace KV3D
{

/// What can be animated in the texture matrix of one stage. The scale and the rotation are about the texture's centre.
enum TTexMatParameter : uint32
{
    TexMatUTrans,
    TexMatVTrans,
    TexMatUScale,
    TexMatVScale,
    TexMatWRot,
    TexMatParameterCount
};

struct CTexMatDefaultTracks
{
    /// The rotation is not stored.
    std::array<CTrackDefaultFloat, TexMatParameterCount> Tracks{CTrackDefaultFloat(0), CTrackDefaultFloat(0),
                                                                CTrackDefaultFloat(1), CTrackDefaultFloat(1),
                                                                CTrackDefaultFloat(0)};

    void serial(IStream &stream);
};

/// What a shape knows of one animated material: its defaults, and the textures that an animation can choose from.
class CMaterialAnimBase : public CRefCount
{
public:
    std::string Name;
    CTrackDefaultRGBA DefaultAmbient{CRGBA(64, 64, 64)};
    CTrackDefaultRGBA DefaultDiffuse{CRGBA(128, 128, 128)};
    CTrackDefaultRGBA DefaultSpecular{CRGBA::Black};
    CTrackDefaultFloat DefaultShininess{10};
    CTrackDefaultRGBA DefaultEmissive{CRGBA(128, 128, 128)};
    CTrackDefaultFloat DefaultOpacity{1};
    CTrackDefaultInt DefaultTexture{0x7FFFFFFF};
    std::array<CTexMatDefaultTracks, IDRV_MAT_MAXTEXTURES> DefaultTexMats;

    /// Takes the defaults from the material's colours and from the texture matrices that it enables.
    void initFromMaterial(const CMaterial &material);

    void setAnimatedTexture(uint32 id, ITexture *texture) { _AnimatedTextures[id] = texture; }
    bool hasAnimatedTexture(uint32 id) const { return _AnimatedTextures.contains(id); }
    /// Null for an unknown id.
    ITexture *getAnimatedTexture(uint32 id) const;

    void serial(IStream &stream);

private:
    std::map<uint32, CCountedPtr<ITexture>> _AnimatedTextures;
};

/// The animated parameters of one material of one instance.
class CAnimatedMaterial final : public IAnimatable
{
public:
    enum TAnimValues : uint32
    {
        OwnerBit,
        AmbientValue,
        DiffuseValue,
        SpecularValue,
        ShininessValue,
        EmissiveValue,
        OpacityValue,
        TextureValue,
        /// Followed by every TTexMatParameter of each stage in turn.
        FirstTexMatValue,
        AnimValueCount = FirstTexMatValue + IDRV_MAT_MAXTEXTURES * TexMatParameterCount
    };

    explicit CAnimatedMaterial(CMaterialAnimBase *baseMat);

    /// The material that `update` writes, for as long as it lives.
    void setMaterial(CMaterial *material) { _Material = material; }
    std::string getMaterialName() const;

    /// Carries what a mixer has written over to the material.
    void update();

    static const char *getTexMatValueName(uint32 stage, TTexMatParameter parameter);

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;
    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;

private:
    using CTexMatValues = std::array<CAnimatedValueBlendable<float>, TexMatParameterCount>;

    static bool checkValueId(uint32 valueId);
    static CMatrix buildTexMat(const CTexMatValues &values);
    bool checkMaterialBase() const;
    void updateColors();
    void updateTexture();

    CWeakRefPtr<CMaterialAnimBase> _MaterialBase;
    CWeakRefPtr<CMaterial> _Material;
    CAnimatedValueBlendable<CRGBA> _Ambient;
    CAnimatedValueBlendable<CRGBA> _Diffuse;
    CAnimatedValueBlendable<CRGBA> _Specular;
    CAnimatedValueBlendable<float> _Shininess;
    CAnimatedValueBlendable<CRGBA> _Emissive;
    CAnimatedValueBlendable<float> _Opacity;
    CAnimatedValueBlendable<sint32> _Texture;
    std::array<CTexMatValues, IDRV_MAT_MAXTEXTURES> _TexMats;
};

} // namespace KV3D
