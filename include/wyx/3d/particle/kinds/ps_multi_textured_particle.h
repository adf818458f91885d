#pragma once

#include "wyx/3d/particle/system/particle_system_process.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/vec2.h"

#include <array>
#include <vector>

namespace KV3D
{

class CMaterial;
class CVertexBuffer;
class IDriver;

/// An optional second texture stage for the quad kinds: a second texture and how it combines with the first, a
/// scroll speed for each stage, and an alternate second texture for drivers that cannot bump.
///
/// The material is rebuilt only when something changed since the last `setupMaterial`, except for the driver's bump
/// matrix and coordinate routing, which are set on every call while there is a bump map. The bump operator without
/// one draws the primary texture alone.
class CPSMultiTexturedParticle
{
public:
    /// How stage 1 combines with stage 0. The numbers are stored in files.
    enum class TOperator : uint32
    {
        Add = 0,
        Modulate = 1,
        /// Stage 0 alone, taken as it is.
        Decal = 2,
        /// The second texture, turned into a bump map, offsets the coordinates of the first.
        EnvBumpMap = 3,
        Last = EnvBumpMap
    };

    CPSMultiTexturedParticle() = default;
    CPSMultiTexturedParticle(const CPSMultiTexturedParticle &) = delete;
    CPSMultiTexturedParticle &operator=(const CPSMultiTexturedParticle &) = delete;
    virtual ~CPSMultiTexturedParticle() = default;

    /// Enabling starts from `Modulate` with still textures, a second texture chosen before as a bump map going back to
    /// its height map; disabling drops both second textures.
    void enableMultiTexture(bool enabled = true);
    bool isMultiTextureEnabled() const { return (_MultiTexFlags & MultiTexEnabled) != 0; }

    /// Needs multi-texturing. Enabling starts from `Modulate` with still textures, the alternate texture going back to
    /// its height map as for the main one.
    void enableAlternateTex(bool enabled = true);
    bool isAlternateTexEnabled() const { return (_MultiTexFlags & AlternateTexEnabled) != 0; }

    /// Counted. Under `EnvBumpMap` the texture is wrapped in a bump map, which another operator unwraps.
    void setSecondTexture(ITexture *texture);
    ITexture *getSecondTexture() const { return _SecondTexture; }
    void setAlternateSecondTexture(ITexture *texture);
    ITexture *getAlternateSecondTexture() const { return _AlternateSecondTexture; }

    /// An operator above `Last` is reported and changes nothing.
    void setMainOperation(TOperator op);
    TOperator getMainOperation() const { return _MainOperation; }
    void setAlternateOperation(TOperator op);
    TOperator getAlternateOperation() const { return _AlternateOperation; }

    /// In texture units a second, for stage 0 or 1.
    void setScrollSpeed(uint32 stage, const KVMISC::CVec2 &speed);
    const KVMISC::CVec2 &getScrollSpeed(uint32 stage) const { return _ScrollSpeed.at(stage); }
    void setAlternateScrollSpeed(uint32 stage, const KVMISC::CVec2 &speed);
    const KVMISC::CVec2 &getAlternateScrollSpeed(uint32 stage) const { return _AlternateScrollSpeed.at(stage); }

    /// Whether the textures scroll with the particle's age rather than with the system's date.
    void setUseLocalDate(bool use);
    bool getUseLocalDate() const { return (_MultiTexFlags & ScrollUseLocalDate) != 0; }
    void setUseLocalDateAlt(bool use);
    bool getUseLocalDateAlt() const { return (_MultiTexFlags & ScrollUseLocalDateAlternate) != 0; }

    void setBumpFactor(float factor);
    float getBumpFactor() const { return _BumpFactor; }

    /// Whether the last set-up, or the one to come, draws the alternate configuration on this driver.
    bool isAlternateTexInUse(const IDriver &driver) const;

    /// Sets up `material` with `primary` on stage 0 and the second stage, and routes the coordinates of `buffer`.
    void setupMaterial(ITexture *primary, IDriver &driver, CMaterial &material, CVertexBuffer &buffer);

    /// Appends the second texture that `driver` would draw, if any.
    void collectTextures(TPSTextureList &textures, const IDriver &driver) const;

    /// Version 2: the flag byte, the bump factor, then each configuration that is enabled. Version 1 holds the bump
    /// factor only for the bump operator, and version 0 none.
    void serial(IStream &stream);

protected:
    enum TMultiTexFlags : uint8
    {
        TouchFlag = 0x01,
        MultiTexEnabled = 0x02,
        AlternateTexEnabled = 0x04,
        AlternateTexUsed = 0x08,
        EnvBumpMapUsed = 0x10,
        /// Cleared by every set-up; a state read with it set is set up again.
        DirtyAfterRead = 0x20,
        ScrollUseLocalDate = 0x40,
        ScrollUseLocalDateAlternate = 0x80
    };

    /// Adapts the wrap modes of the textures to the scrolling; the last step of every set-up.
    virtual void setupTexWrapModes(IDriver &driver) = 0;

    void touch() { _MultiTexFlags |= TouchFlag; }
    bool isTouched() const { return (_MultiTexFlags & (TouchFlag | DirtyAfterRead)) != 0; }

    TOperator _MainOperation = TOperator::Add;
    TOperator _AlternateOperation = TOperator::Add;
    CCountedPtr<ITexture> _SecondTexture;
    CCountedPtr<ITexture> _AlternateSecondTexture;
    std::array<KVMISC::CVec2, 2> _ScrollSpeed{};
    std::array<KVMISC::CVec2, 2> _AlternateScrollSpeed{};
    uint8 _MultiTexFlags = TouchFlag;
    float _BumpFactor = 1;
    /// Of the driver that the last set-up was made for, under the bump operator. Not stored.
    uint32 _SetUpBumpCapabilities = 0;

private:
    static bool driverCanBump(const IDriver &driver);
    /// What the bump operator's set-up takes from `driver`: its kind of bump support and the stages that have it.
    static uint32 getBumpCapabilities(const IDriver &driver);
    /// Whether the last set-up stands for `driver`: not touched since, and, under the bump operator, made for a driver
    /// that bumps in the same way.
    bool isSetUpFor(const IDriver &driver) const;

    void setupBumpForDriver(IDriver &driver, CVertexBuffer &buffer);
    void applyBumpOperator(ITexture *primary, IDriver &driver, CMaterial &material);
    std::array<float, 4> computeBumpMatrix() const;
};

} // namespace KV3D
