/*
 * Wraps a raw material pointer in a small value type and forwards nearly every call to the
 * material inline, without a null check. The handle keeps no render state of its own, so a change
 * made through one copy shows up in every other copy that points to the same material. Code must
 * therefore give it a material, through the constructor or `attach`, before it sets blending,
 * depth, textures or stage operations.
 */
#pragma once

#include "wyx/3d/driver/material.h"

namespace KV3D
{

// Declarations are enough here because both types appear only as pointers and references; an
// inline body that used their members would need their headers.
class UDriver;
class UTexture;

/// A handle on a material that the user driver made; copies steer the same material, and none owns it: the driver
/// user's `deleteMaterial` frees it. Every operation but `getObjectPtr` and `empty` needs a material.
class UMaterial
{
public:
    using TBlend = CMaterial::TBlend;
    using TZFunc = CMaterial::TZFunc;
    using TTexOperator = CMaterial::TTexOperator;
    using TTexSource = CMaterial::TTexSource;
    using TTexOperand = CMaterial::TTexOperand;

    UMaterial() = default;
    // Explicit, so a bare material pointer never turns into a handle unnoticed; null is accepted
    // and gives an empty handle.
    explicit UMaterial(CMaterial *material) : _Material(material) {}

    // Const protects the pointer, not the material: a const handle still gives out a material that
    // can be changed.
    CMaterial *getObjectPtr() const { return _Material; }
    // Redirects this handle alone: the former material is not freed, and copies made earlier still
    // point to it. Null makes the handle empty again.
    void attach(CMaterial *material) { _Material = material; }
    // Tests the pointer only. After the material is deleted, a handle that still holds its address
    // reports false, so drop or re-attach remaining copies.
    bool empty() const { return _Material == nullptr; }

    void initUnlit() { _Material->initUnlit(); }
    /// `driver` is a user driver.
    bool isSupportedByDriver(UDriver &driver, bool forceBaseCaps) const;

    /// A texture that no user driver made clears the stage.
    void setTexture(UTexture *texture) { setTexture(0, texture); }
    // The stage is 8 bits wide, unlike the 32-bit stage of the `texEnv` calls: 256 would arrive
    // here as 0.
    void setTexture(uint8 stage, UTexture *texture);
    bool texturePresent() const { return texturePresent(0); }
    bool texturePresent(uint8 stage) const { return _Material->texturePresent(stage); }
    void selectTextureSet(uint32 index) { _Material->selectTextureSet(index); }

    void setBlend(bool on) { _Material->setBlend(on); }
    bool getBlend() const { return _Material->getBlend(); }
    void setBlendFunc(TBlend source, TBlend destination) { _Material->setBlendFunc(source, destination); }
    // The material takes both factors at once, so the other one is read back and passed again.
    // From the pair (A, B), `setSrcBlend(C)` gives (C, B), and `setDstBlend(D)` then gives (C, D).
    void setSrcBlend(TBlend source) { _Material->setBlendFunc(source, getDstBlend()); }
    void setDstBlend(TBlend destination) { _Material->setBlendFunc(getSrcBlend(), destination); }
    TBlend getSrcBlend() const { return _Material->getSrcBlend(); }
    TBlend getDstBlend() const { return _Material->getDstBlend(); }
    void setAlphaTest(bool on) { _Material->setAlphaTest(on); }
    bool getAlphaTest() const { return _Material->getAlphaTest(); }
    void setAlphaTestThreshold(float threshold) { _Material->setAlphaTestThreshold(threshold); }
    float getAlphaTestThreshold() const { return _Material->getAlphaTestThreshold(); }
    void setZFunc(TZFunc function) { _Material->setZFunc(function); }
    TZFunc getZFunc() const { return _Material->getZFunc(); }
    void setZWrite(bool on) { _Material->setZWrite(on); }
    bool getZWrite() const { return _Material->getZWrite(); }
    void setZBias(float bias) { _Material->setZBias(bias); }
    float getZBias() const { return _Material->getZBias(); }
    /// Touches the material only when the colour differs from the stored one.
    void setColor(KVMISC::CRGBA color) { _Material->setColor(color); }
    KVMISC::CRGBA getColor() const { return _Material->getColor(); }
    void setDoubleSided(bool on) { _Material->setDoubleSided(on); }
    bool getDoubleSided() const { return _Material->getDoubleSided(); }

    // The lighting values can only be read through this handle; it has no calls that set them.
    bool isLighted() const { return _Material->isLighted(); }
    KVMISC::CRGBA getEmissive() const { return _Material->getEmissive(); }
    KVMISC::CRGBA getAmbient() const { return _Material->getAmbient(); }
    KVMISC::CRGBA getDiffuse() const { return _Material->getDiffuse(); }
    uint8 getOpacity() const { return _Material->getOpacity(); }
    KVMISC::CRGBA getSpecular() const { return _Material->getSpecular(); }
    float getShininess() const { return _Material->getShininess(); }

    /// Stages 0 to 3; the material refuses others.
    void texEnvOpRGB(uint32 stage, TTexOperator op) { _Material->texEnvOpRGB(stage, op); }
    // Source and operand are set together, and the handle has no getter for either, so a caller
    // changing one must know the other.
    void texEnvArg0RGB(uint32 stage, TTexSource source, TTexOperand oper)
    {
        _Material->texEnvArg0RGB(stage, source, oper);
    }
    void texEnvArg1RGB(uint32 stage, TTexSource source, TTexOperand oper)
    {
        _Material->texEnvArg1RGB(stage, source, oper);
    }
    void texEnvArg2RGB(uint32 stage, TTexSource source, TTexOperand oper)
    {
        _Material->texEnvArg2RGB(stage, source, oper);
    }
    void texEnvOpAlpha(uint32 stage, TTexOperator op) { _Material->texEnvOpAlpha(stage, op); }
    void texEnvArg0Alpha(uint32 stage, TTexSource source, TTexOperand oper)
    {
        _Material->texEnvArg0Alpha(stage, source, oper);
    }
    void texEnvArg1Alpha(uint32 stage, TTexSource source, TTexOperand oper)
    {
        _Material->texEnvArg1Alpha(stage, source, oper);
    }
    /// The operand is SrcAlpha or InvSrcAlpha.
    void texEnvArg2Alpha(uint32 stage, TTexSource source, TTexOperand oper)
    {
        _Material->texEnvArg2Alpha(stage, source, oper);
    }

private:
    // Not owned, hence no destructor, and the default copy is right: it duplicates the address,
    // not the material.
    CMaterial *_Material = nullptr;
};

} // namespace KV3D
