#pragma once

#include "wyx/3d/driver/driver_infos.h"
#include "wyx/3d/driver/tex_env.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <vector>

namespace KV3D
{

inline constexpr uint32 IDRV_MAT_MAXTEXTURES = 4;

// The bits of CMaterial::getFlags. Those of a stage are shifted left by its number.
inline constexpr uint32 IDRV_MAT_ZWRITE = 0x00000004;
inline constexpr uint32 IDRV_MAT_LIGHTING = 0x00000010;
/// Lit faces take their diffuse colour from the vertex colours.
inline constexpr uint32 IDRV_MAT_LIGHTED_VERTEX_COLOR = 0x00000008;
inline constexpr uint32 IDRV_MAT_DEFAULT_LIGHTING = 0x00000040;
inline constexpr uint32 IDRV_MAT_BLEND = 0x00000080;
inline constexpr uint32 IDRV_MAT_DOUBLE_SIDED = 0x00000100;
inline constexpr uint32 IDRV_MAT_ALPHA_TEST = 0x00000200;
inline constexpr uint32 IDRV_MAT_TEX_ADDR = 0x00000400;
inline constexpr uint32 IDRV_MAT_TEX_COORD_GEN = 0x00001000;
inline constexpr uint32 IDRV_MAT_USER_TEX_MAT = 0x00100000;
inline constexpr uint32 IDRV_MAT_ANY_USER_TEX_MAT = 0x0FF00000;

/// How primitives are drawn. Files may hold codes that the enumerations do not name; they are kept as they are.
/// An operation given a stage that does not exist reports that and does nothing.
class CMaterial : public KVMISC::CRefCount
{
public:
    enum TShader : sint32
    {
        Normal,
        Shader1,
        Shader2, ///< One texture, tinted by the constant colour of stage 0 where its alpha is low.
        LightMap,
        Shader4, ///< Specular.
        Shader5,
        Shader6, ///< Lit per pixel, with specular.
        Shader7, ///< Lit per pixel.
        Cloud,
        Water
    };

    enum class TBlend : sint32
    {
        One,
        Zero,
        SrcAlpha,
        InvSrcAlpha,
        SrcColor,
        InvSrcColor,
        ConstantAlpha = 8,
        InvConstantAlpha
    };

    enum class TZFunc : sint32
    {
        Always = 0,
        Less = 4,
        LessEqual = 5
    };

    /// The mixing operators blend arguments 0 and 1.
    enum class TTexOperator : uint32
    {
        Replace,
        Modulate,
        Add,
        MixByTextureAlpha = 4,
        MixByDiffuseAlpha = 6,
        MixByConstant,
        Operator8,
        Operator9
    };

    enum class TTexSource : uint32
    {
        Texture,
        Previous,
        Diffuse,
        Constant
    };

    enum TTexOperand : uint32
    {
        SrcColor,
        InvSrcColor,
        SrcAlpha,
        InvSrcAlpha
    };

    /// The generation mode that takes texture coordinates from the position in object space.
    static constexpr uint32 TexCoordGenObjectSpace = 1;
    static constexpr uint32 TexAddrCount = 15;

    /// What changed since the driver last looked.
    enum TTouched : uint32
    {
        TouchedBlendFunc = 0x00000001,
        TouchedBlend = 0x00000002,
        TouchedShader = 0x00000004,
        TouchedZFunc = 0x00000008,
        TouchedZBias = 0x00000010,
        TouchedColor = 0x00000020,
        TouchedLighting = 0x00000040,
        TouchedZWrite = 0x00000100,
        TouchedDoubleSided = 0x00000200,
        TouchedLightMaps = 0x00000400,
        TouchedAlphaTest = 0x00000800,
        TouchedAlphaTestThreshold = 0x00001000,
        TouchedTexEnv = 0x00002000,
        TouchedTexCoordGen = 0x00004000,
        TouchedTexture = 0x00010000, ///< Shifted left by the stage.
        TouchedAll = 0xFFFFFFFF
    };

    struct CLightMap
    {
        KVMISC::CCountedPtr<ITexture> Texture;
        KVMISC::CRGBA Factor = KVMISC::CRGBA::White;
        KVMISC::CRGBA Color2;
        KVMISC::CRGBA Color1 = KVMISC::CRGBA::White;
    };

    CMaterial() = default;
    /// Copies share the textures, keep their own driver state and are wholly touched.
    CMaterial(const CMaterial &other) : CRefCount() { *this = other; }
    CMaterial &operator=(const CMaterial &other);
    ~CMaterial() override;

    /// Resets the shader, lighting, colour, textures, depth state, blending switch and alpha threshold; nothing else.
    void initUnlit();
    void initLighted();

    /// Releases the textures of the shader being left.
    void setShader(TShader shader);
    TShader getShader() const { return _ShaderType; }
    uint32 getFlags() const { return _Flags; }

    // Render state

    void setBlend(bool on) { setFlag(IDRV_MAT_BLEND, on, TouchedBlend); }
    bool getBlend() const { return hasFlag(IDRV_MAT_BLEND); }
    void setBlendFunc(TBlend src, TBlend dst);
    TBlend getSrcBlend() const { return _SrcBlend; }
    TBlend getDstBlend() const { return _DstBlend; }

    void setZWrite(bool on) { setFlag(IDRV_MAT_ZWRITE, on, TouchedZWrite); }
    bool getZWrite() const { return hasFlag(IDRV_MAT_ZWRITE); }
    void setZFunc(TZFunc function) { change(_ZFunction, function, TouchedZFunc); }
    TZFunc getZFunc() const { return _ZFunction; }
    void setZBias(float bias) { change(_ZBias, bias, TouchedZBias); }
    float getZBias() const { return _ZBias; }

    void setDoubleSided(bool on) { setFlag(IDRV_MAT_DOUBLE_SIDED, on, TouchedDoubleSided); }
    bool getDoubleSided() const { return hasFlag(IDRV_MAT_DOUBLE_SIDED); }

    void setAlphaTest(bool on) { setFlag(IDRV_MAT_ALPHA_TEST, on, TouchedAlphaTest); }
    bool getAlphaTest() const { return hasFlag(IDRV_MAT_ALPHA_TEST); }
    void setAlphaTestThreshold(float threshold) { change(_AlphaTestThreshold, threshold, TouchedAlphaTestThreshold); }
    float getAlphaTestThreshold() const { return _AlphaTestThreshold; }

    // Colours

    /// The colour of an unlit material.
    void setColor(KVMISC::CRGBA color);
    KVMISC::CRGBA getColor() const { return _Color; }

    void setLighting(bool on, KVMISC::CRGBA emissive = KVMISC::CRGBA::Black,
                     KVMISC::CRGBA ambient = KVMISC::CRGBA::Black, KVMISC::CRGBA diffuse = KVMISC::CRGBA::Black,
                     KVMISC::CRGBA specular = KVMISC::CRGBA::Black, float shininess = 10);
    void setEmissive(KVMISC::CRGBA color) { change(_Emissive, color, TouchedLighting); }
    void setAmbient(KVMISC::CRGBA color) { change(_Ambient, color, TouchedLighting); }
    /// Keeps the opacity, which is the alpha of the diffuse colour.
    void setDiffuse(KVMISC::CRGBA color) { change(_Diffuse, {color.R, color.G, color.B, _Diffuse.A}, TouchedLighting); }
    void setOpacity(uint8 opacity) { change(_Diffuse.A, opacity, TouchedLighting); }
    void setSpecular(KVMISC::CRGBA color) { change(_Specular, color, TouchedLighting); }
    void setShininess(float shininess) { change(_Shininess, shininess, TouchedLighting); }

    bool isLighted() const { return hasFlag(IDRV_MAT_LIGHTING); }
    /// With lighting on, the vertex colours stand for the diffuse colour.
    void setLightedVertexColor(bool on) { setFlag(IDRV_MAT_LIGHTED_VERTEX_COLOR, on, TouchedLighting); }
    bool isLightedVertexColor() const { return hasFlag(IDRV_MAT_LIGHTED_VERTEX_COLOR); }
    KVMISC::CRGBA getEmissive() const { return _Emissive; }
    KVMISC::CRGBA getAmbient() const { return _Ambient; }
    KVMISC::CRGBA getDiffuse() const { return _Diffuse; }
    uint8 getOpacity() const { return _Diffuse.A; }
    KVMISC::CRGBA getSpecular() const { return _Specular; }
    float getShininess() const { return _Shininess; }

    // Textures

    /// `LightMap` and `Shader2` take stage 0 only; the latter repeats it on stage 1.
    void setTexture(uint32 n, ITexture *texture);
    ITexture *getTexture(uint32 n) const;
    bool texturePresent(uint32 n) const { return getTexture(n) != nullptr; }
    /// The number of the first empty stage.
    uint32 getNumUsedTextureStages() const;
    void selectTextureSet(uint32 index);
    /// Selects the texture set and uploads every texture and light map.
    void flushTextures(IDriver &driver, uint32 index);

    // Texture environments, for the `Normal` shader. Alpha arguments take the alpha operands only.

    void texEnvOpRGB(uint32 stage, TTexOperator op);
    void texEnvArg0RGB(uint32 stage, TTexSource source, TTexOperand oper);
    void texEnvArg1RGB(uint32 stage, TTexSource source, TTexOperand oper);
    void texEnvArg2RGB(uint32 stage, TTexSource source, TTexOperand oper);
    void texEnvOpAlpha(uint32 stage, TTexOperator op);
    void texEnvArg0Alpha(uint32 stage, TTexSource source, TTexOperand oper);
    void texEnvArg1Alpha(uint32 stage, TTexSource source, TTexOperand oper);
    void texEnvArg2Alpha(uint32 stage, TTexSource source, TTexOperand oper);
    void texConstantColor(uint32 stage, KVMISC::CRGBA color);
    void setTexEnvMode(uint32 stage, uint32 word);
    uint32 getTexEnvMode(uint32 stage) const;
    TTexOperator getTexEnvOpRGB(uint32 stage) const;
    TTexOperator getTexEnvOpAlpha(uint32 stage) const;
    /// For any shader.
    const CTexEnv &getTexEnv(uint32 stage) const { return _TexEnvs.at(stage); }

    // Texture coordinates

    /// Switching on resets the four modes.
    void enableTexAddrMode(bool on = true);
    bool texAddrEnabled() const { return hasFlag(IDRV_MAT_TEX_ADDR); }
    void setTexAddressingMode(uint32 stage, uint8 mode);
    uint8 getTexAddressingMode(uint32 stage) const;

    void setTexCoordGen(uint32 stage, bool on);
    bool getTexCoordGen(uint32 stage) const;
    void setTexCoordGenMode(uint32 stage, uint32 mode);
    uint32 getTexCoordGenMode(uint32 stage) const;

    /// Switching on resets the stage's matrix.
    void enableUserTexMat(uint32 stage, bool on = true);
    bool isUserTexMatEnabled(uint32 stage) const;
    void setUserTexMat(uint32 stage, const KVMISC::CMatrix &matrix);
    /// The identity for a stage without one.
    const KVMISC::CMatrix &getUserTexMat(uint32 stage) const;
    /// The parameters from which an animated material would build the stage's matrix.
    void decompUserTexMat(uint32 stage, float &uTrans, float &vTrans, float &wRot, float &uScale, float &vScale) const;

    // Light maps, for the `LightMap` shader. The setters extend the list as needed.

    void setLightMap(uint32 index, ITexture *texture);
    /// Null past the end.
    ITexture *getLightMap(uint32 index) const;
    void setLightMapFactor(uint32 index, KVMISC::CRGBA factor);
    void setLightMapColors(uint32 index, KVMISC::CRGBA color2, KVMISC::CRGBA color1);
    const std::vector<CLightMap> &getLightMaps() const { return _LightMaps; }
    bool getLightMapFlag() const { return _LightMapFlag; }

    // Driver and files

    /// `forceBaseCaps` asks as if the driver had two stages and no `Operator8`.
    bool isSupportedByDriver(const IDriver &driver, bool forceBaseCaps) const;
    uint32 getTouched() const { return _Touched; }
    void clearTouched(uint32 bits = TouchedAll) { _Touched &= ~bits; }

    void serial(KVMISC::IStream &stream);

    KVMISC::CWeakRefPtr<IMaterialDrvInfos> DrvInfos;

private:
    bool hasFlag(uint32 flag) const { return (_Flags & flag) != 0; }
    void setFlag(uint32 flag, bool on, uint32 touched) { change(_Flags, on ? _Flags | flag : _Flags & ~flag, touched); }

    template <class T>
    void change(T &field, const T &value, uint32 touched)
    {
        field = value;
        _Touched |= touched;
    }

    void setUpTintStages();
    bool checkTexEnvStage(uint32 stage) const;
    void setTexEnvField(uint32 stage, CTexEnv::TField field, uint32 value);
    void setTexEnvArgument(uint32 stage, CTexEnv::TField sourceField, TTexSource source, TTexOperand oper);
    bool checkAddressingStage(uint32 stage) const;
    CLightMap &changeLightMap(uint32 index);

    void serialStages(KVMISC::IStream &stream, uint32 version);
    void serialLightMaps(KVMISC::IStream &stream, uint32 version);
    void finishReading();

    TShader _ShaderType = Normal;
    uint32 _Flags = IDRV_MAT_ZWRITE;
    TBlend _SrcBlend = TBlend::SrcAlpha;
    TBlend _DstBlend = TBlend::InvSrcAlpha;
    TZFunc _ZFunction = TZFunc::LessEqual;
    float _ZBias = 0;
    KVMISC::CRGBA _Color = KVMISC::CRGBA::White;
    KVMISC::CRGBA _Emissive = KVMISC::CRGBA::Black;
    KVMISC::CRGBA _Ambient = KVMISC::CRGBA::Black;
    KVMISC::CRGBA _Diffuse = KVMISC::CRGBA::Black;
    KVMISC::CRGBA _Specular = KVMISC::CRGBA::Black;
    float _Shininess = 10;
    float _AlphaTestThreshold = 0.5f;
    uint32 _Touched = 0;
    uint16 _TexCoordGenMode = 0;
    /// One for each stage while any stage has a user matrix, else empty.
    std::vector<KVMISC::CMatrix> _TexUserMat;
    std::array<KVMISC::CCountedPtr<ITexture>, IDRV_MAT_MAXTEXTURES> _Textures;
    std::array<uint8, IDRV_MAT_MAXTEXTURES> _TexAddrMode{};
    std::array<CTexEnv, IDRV_MAT_MAXTEXTURES> _TexEnvs;
    std::vector<CLightMap> _LightMaps;
    bool _LightMapFlag = false;
};

} // namespace KV3D
