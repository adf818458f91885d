/*
 * Keeps the settings of an optional second texture for a particle kind and turns them into texture
 * stages of a material. The setters store a value, convert the texture that depends on it and mark
 * the object as touched; the stages wait for setupMaterial. That method leaves them alone while
 * isSetUpFor finds them current, and otherwise chooses between the primary texture alone, a plain
 * operator, the bump operator and the alternate texture for drivers that cannot bump. One flag
 * word holds the enabled features, the touch mark and the path that the last set-up took.
 */
#include "wyx/3d/particle/kinds/ps_multi_textured_particle.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/tex_env.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

namespace
{

using TOperator = CPSMultiTexturedParticle::TOperator;
using TTexOperator = CMaterial::TTexOperator;
using TTexSource = CMaterial::TTexSource;

/// Texture addressing: a plain fetch, and coordinates offset by the stage before through a 2 x 2 matrix.
constexpr uint8 TexAddrFetch = 1;
constexpr uint8 TexAddrOffset = 4;

// Null for a null texture as well as for one of another type, since dynamic_cast passes null
// through; callers can hand over an empty slot.
CTextureBump *asBump(ITexture *texture)
{
    return dynamic_cast<CTextureBump *>(texture);
}

/// Wraps `texture` in a bump map for `EnvBumpMap`, and unwraps a bump map for the other operators.
void convertSecondTexture(CCountedPtr<ITexture> &texture, TOperator op)
{
    if (!texture)
        return;
    CTextureBump *bump = asBump(texture);
    if (op == TOperator::EnvBumpMap)
    {
        // A texture that is already a bump map stays as it is, so that choosing the bump operator
        // twice does not wrap one bump map in another.
        if (bump)
            return;
        // The local counted pointer owns the new map while it is filled, until the slot takes its
        // own reference below.
        CCountedPtr<CTextureBump> wrapped = new CTextureBump;
        wrapped->setHeightMap(texture);
        wrapped->setForbidSharing(false);
        texture = wrapped.get();
    }
    else if (bump)
    {
        texture = bump->getHeightMap();
    }
}

/// Every stage without texture and on its default combination, and plain texture addressing: no stage that an
/// earlier operator set up is drawn with the next one.
void clearStages(CMaterial &material)
{
    material.enableTexAddrMode(false);
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
    {
        material.setTexture(stage, nullptr);
        material.setTexEnvMode(stage, CTexEnv().Word);
    }
}

/// Stage 0 with `primary`, on the vertex colour, and no other stage.
void setPrimaryAlone(CMaterial &material, ITexture *primary)
{
    clearStages(material);
    material.setTexture(0, primary);
    material.texEnvOpRGB(0, TTexOperator::Modulate);
}

/// The operators other than `EnvBumpMap`, which falls back on stage 0 alone.
void applyOperator(CMaterial &material, TOperator op, ITexture *primary, ITexture *second)
{
    clearStages(material);
    material.setTexture(0, primary);
    switch (op)
    {
    // Both operators draw the primary texture times the vertex colour on stage 0; they differ in
    // how stage 1 combines the second texture with that result.
    case TOperator::Add:
    case TOperator::Modulate:
        material.texEnvOpRGB(0, TTexOperator::Modulate);
        material.setTexture(1, second);
        material.texEnvOpRGB(1, op == TOperator::Add ? TTexOperator::Add : TTexOperator::Modulate);
        break;
    case TOperator::Decal:
        material.texEnvOpRGB(0, TTexOperator::Replace);
        material.setTexture(1, nullptr);
        break;
    // Reached through an alternate operator of EnvBumpMap, since setupMaterial sends a main one to
    // applyBumpOperator. The driver has been found unable to bump by then, so the second texture
    // stays off the stages.
    case TOperator::EnvBumpMap:
        material.texEnvOpRGB(0, TTexOperator::Modulate);
        material.setTexture(1, nullptr);
        break;
    }
}

// The order, stage 0 before stage 1 and x before y, is the stored format for both reading and
// writing.
void serialSpeeds(IStream &stream, std::array<KVMISC::CVec2, 2> &speeds)
{
    for (KVMISC::CVec2 &speed : speeds)
        stream.serial(speed.x, speed.y);
}

} // namespace

// Calling this with the current state changes nothing, so a repeated enable does not reset the
// operator and the scroll speeds. A real enable starts from Modulate with no scrolling, but keeps
// the bump factor.
void CPSMultiTexturedParticle::enableMultiTexture(bool enabled)
{
    if (enabled == isMultiTextureEnabled())
        return;
    if (enabled)
    {
        // A bump map chosen before, under the bump operator, goes back to its height map for the new operator.
        _MainOperation = TOperator::Modulate;
        convertSecondTexture(_SecondTexture, _MainOperation);
        _ScrollSpeed = {};
        // Assigning the whole word also clears the alternate texture and local date bits, so
        // options from an earlier use do not come back.
        _MultiTexFlags = MultiTexEnabled;
    }
    else
    {
        _SecondTexture = nullptr;
        _AlternateSecondTexture = nullptr;
        _MultiTexFlags = 0;
    }
    // Must follow the assignments above: the touch mark lives in the same word and would be wiped
    // out by them.
    touch();
}

// Needs multi-texturing on, because the alternate texture stands in for the second one. Like
// enableMultiTexture, it resets the operator and speeds on a real change only.
void CPSMultiTexturedParticle::enableAlternateTex(bool enabled)
{
    kvassert(isMultiTextureEnabled());
    if (enabled == isAlternateTexEnabled())
        return;
    if (enabled)
    {
        _AlternateScrollSpeed = {};
        _AlternateOperation = TOperator::Modulate;
        // The alternate texture can have been set while this option was off, possibly wrapped for
        // the bump operator, so it is brought in line with Modulate here.
        convertSecondTexture(_AlternateSecondTexture, _AlternateOperation);
        _MultiTexFlags |= AlternateTexEnabled;
    }
    else
    {
        _AlternateSecondTexture = nullptr;
        _MultiTexFlags &= ~AlternateTexEnabled;
    }
    touch();
}

// The texture is converted for the operator in force, and setMainOperation converts it again for a
// new one, so the two can be called in either order. For example, a plain texture set under
// EnvBumpMap is wrapped in a bump map, and a later change to Add puts its height map back in the
// slot.
void CPSMultiTexturedParticle::setSecondTexture(ITexture *texture)
{
    _SecondTexture = texture;
    convertSecondTexture(_SecondTexture, _MainOperation);
    touch();
}

void CPSMultiTexturedParticle::setAlternateSecondTexture(ITexture *texture)
{
    _AlternateSecondTexture = texture;
    convertSecondTexture(_AlternateSecondTexture, _AlternateOperation);
    touch();
}

void CPSMultiTexturedParticle::setMainOperation(TOperator op)
{
    // Reading refuses any other operator, so that none is kept that would be written and not read back.
    kvassert(op <= TOperator::Last);
    if (op > TOperator::Last)
        return;
    _MainOperation = op;
    convertSecondTexture(_SecondTexture, op);
    touch();
}

void CPSMultiTexturedParticle::setAlternateOperation(TOperator op)
{
    kvassert(op <= TOperator::Last);
    if (op > TOperator::Last)
        return;
    _AlternateOperation = op;
    convertSecondTexture(_AlternateSecondTexture, op);
    touch();
}

void CPSMultiTexturedParticle::setScrollSpeed(uint32 stage, const KVMISC::CVec2 &speed)
{
    // The array has two entries, so a stage above 1 makes at() throw before anything is changed or
    // touched.
    _ScrollSpeed.at(stage) = speed;
    touch();
}

void CPSMultiTexturedParticle::setAlternateScrollSpeed(uint32 stage, const KVMISC::CVec2 &speed)
{
    _AlternateScrollSpeed.at(stage) = speed;
    touch();
}

// Chooses the clock for scrolling the main pair of textures: CPSQuad reads this bit to take each
// particle's own time instead of the system date. The alternate pair has a separate bit.
void CPSMultiTexturedParticle::setUseLocalDate(bool use)
{
    _MultiTexFlags = use ? _MultiTexFlags | ScrollUseLocalDate : _MultiTexFlags & ~ScrollUseLocalDate;
    touch();
}

void CPSMultiTexturedParticle::setUseLocalDateAlt(bool use)
{
    _MultiTexFlags = use ? _MultiTexFlags | ScrollUseLocalDateAlternate : _MultiTexFlags & ~ScrollUseLocalDateAlternate;
    touch();
}

void CPSMultiTexturedParticle::setBumpFactor(float factor)
{
    _BumpFactor = factor;
    touch();
}

// Either technique is enough: offset texture addressing, or operator 8 on some stage. The second
// answer is for the driver as a whole, so applyBumpOperator still has to look for a stage that a
// material can use.
bool CPSMultiTexturedParticle::driverCanBump(const IDriver &driver)
{
    return driver.supportTextureAddrMode(TexAddrOffset) || driver.supportTexEnvOperator8();
}

// Packs what the bump set-up depends on into one number, so that isSetUpFor can compare drivers by
// value. Bit 0 is offset addressing, bit 1 is operator 8, the bits from 2 up mark the stages
// offering it, and the stage count starts at bit 16.
uint32 CPSMultiTexturedParticle::getBumpCapabilities(const IDriver &driver)
{
    uint32 capabilities = driver.supportTextureAddrMode(TexAddrOffset) ? 1 : 0;
    if (!driver.supportTexEnvOperator8())
        return capabilities;
    capabilities |= 2;
    const uint32 stageCount = std::min(driver.getTextureStageCount(), IDRV_MAT_MAXTEXTURES);
    for (uint32 stage = 0; stage < stageCount; ++stage)
        if (driver.supportTexEnvOperator8AtStage(stage))
            capabilities |= 4u << stage;
    // The shift binds before the or. With three usable stages, no offset addressing and operator 8
    // at stages 0 and 2, the result is 2 + 4 + 16 + 3 * 65536 = 196630.
    return capabilities | stageCount << 16;
}

// Tells whether the stages built by the last setupMaterial still hold for this driver. A touched
// object is out of date whatever the driver.
bool CPSMultiTexturedParticle::isSetUpFor(const IDriver &driver) const
{
    if (isTouched())
        return false;
    // Only the bump operator's stages depend on the driver: a system drawn by another driver sets them up again.
    return !isMultiTextureEnabled() || _MainOperation != TOperator::EnvBumpMap ||
           _SetUpBumpCapabilities == getBumpCapabilities(driver);
}

bool CPSMultiTexturedParticle::isAlternateTexInUse(const IDriver &driver) const
{
    // After a set-up the recorded path is the answer. Before one, the same choice is predicted
    // from the operator and the driver, because CPSQuad picks its vertex buffer before it calls
    // setupMaterial, and the two must agree.
    if (isSetUpFor(driver))
        return (_MultiTexFlags & AlternateTexUsed) != 0;
    return _MainOperation == TOperator::EnvBumpMap && !driverCanBump(driver);
}

// A uniform scale, with zeros off the diagonal. With a bump factor of 0.5 and a map scale of 2 it
// gives {1, 0, 0, 1}; without a bump map the map scale counts as 1.
std::array<float, 4> CPSMultiTexturedParticle::computeBumpMatrix() const
{
    CTextureBump *bump = asBump(_SecondTexture);
    const float factor = bump ? bump->getDsDtScale() : 1.f;
    return {_BumpFactor * factor, 0, 0, factor * _BumpFactor};
}

// Sets the state that lies outside the material: the matrix in the driver and the coordinate
// routing in the buffer. It therefore runs on each setupMaterial call under the bump operator,
// even when the stages are current.
void CPSMultiTexturedParticle::setupBumpForDriver(IDriver &driver, CVertexBuffer &buffer)
{
    // Without a bump map the primary texture is drawn alone, from its own coordinates.
    const bool isBump = asBump(_SecondTexture) != nullptr;
    if (!isBump)
        return;
    if (driver.supportTextureAddrMode(TexAddrOffset))
    {
        driver.setTextureOffsetMatrix(1, computeBumpMatrix());
        // The routing crosses over because applyBumpOperator puts the bump map on stage 0 and the
        // primary texture on stage 1, while coordinate set 0 belongs to the primary texture and
        // set 1 to the bump map.
        buffer.setUVRouting(0, 1);
        buffer.setUVRouting(1, 0);
        return;
    }
    if (!driver.supportTexEnvOperator8())
        return;
    // A material has no more stages than this, whatever the driver offers.
    const uint32 stageCount = std::min(driver.getTextureStageCount(), IDRV_MAT_MAXTEXTURES);
    uint32 bumpStage = 0;
    bool found = false;
    // The first stage with operator 8 takes the bump map's coordinates, and the stages before it
    // and the one after it take the primary's. With the operator first found at stage 1 of three,
    // stages 0, 1 and 2 read sets 0, 1 and 0. This search must find the same stage as the one in
    // applyBumpOperator.
    for (uint32 stage = 0; stage < stageCount; ++stage)
    {
        if (driver.supportTexEnvOperator8AtStage(stage))
        {
            buffer.setUVRouting(stage, 1);
            // The last stage has no successor to route.
            if (stage + 1 < stageCount)
                buffer.setUVRouting(stage + 1, 0);
            bumpStage = stage;
            found = true;
            break;
        }
        buffer.setUVRouting(stage, 0);
    }
    driver.setTexEnvOperator8Matrix(found ? bumpStage : 0, computeBumpMatrix());
}

// Expects a bump map in the second slot and a driver that passed driverCanBump; setupMaterial
// checks both. Offset addressing is preferred when the driver has both techniques, in the same
// order as in setupBumpForDriver.
void CPSMultiTexturedParticle::applyBumpOperator(ITexture *primary, IDriver &driver, CMaterial &material)
{
    ITexture *bump = _SecondTexture;
    if (driver.supportTextureAddrMode(TexAddrOffset))
    {
        clearStages(material);
        material.setTexture(0, bump);
        material.setTexture(1, primary);
        material.texEnvOpRGB(0, TTexOperator::Replace);
        material.texEnvOpRGB(1, TTexOperator::Modulate);
        material.enableTexAddrMode(true);
        // Stage 0 fetches the bump map plainly, and stage 1 reads the primary texture at
        // coordinates shifted by that result, through the matrix that setupBumpForDriver gave to
        // stage 1.
        material.setTexAddressingMode(0, TexAddrFetch);
        material.setTexAddressingMode(1, TexAddrOffset);
        return;
    }
    const uint32 stageCount = std::min(driver.getTextureStageCount(), IDRV_MAT_MAXTEXTURES);
    uint32 bumpStage = 0;
    while (bumpStage < stageCount && !driver.supportTexEnvOperator8AtStage(bumpStage))
        ++bumpStage;
    // A driver with the bump operation on none of the stages a material has cannot bump here either: what an
    // earlier operator put on the stages must not be drawn in its place.
    if (bumpStage == stageCount)
    {
        setPrimaryAlone(material, primary);
        return;
    }
    clearStages(material);
    // Stays 0 when the bump stage is the last one, as no later stage is left for the primary
    // texture. Otherwise it becomes the stage after the bump: with the bump on stage 1 of three,
    // the primary texture is on stages 0 and 2.
    uint32 colorStage = 0;
    if (bumpStage + 1 == stageCount)
    {
        material.setTexture(bumpStage, bump);
        material.texEnvOpRGB(bumpStage, TTexOperator::Operator8);
        material.texEnvOpAlpha(bumpStage, TTexOperator::Operator8);
    }
    else
    {
        for (uint32 stage = 0; stage < bumpStage; ++stage)
        {
            material.setTexture(stage, primary);
            material.texEnvOpRGB(stage, TTexOperator::Modulate);
        }
        material.setTexture(bumpStage, bump);
        material.texEnvOpRGB(bumpStage, TTexOperator::Operator8);
        colorStage = bumpStage + 1;
    }
    material.setTexture(colorStage, primary);
    material.texEnvOpRGB(colorStage, TTexOperator::Modulate);
    // Both arguments are named so that this stage multiplies the texture by the vertex colour, and
    // does not take the output of the stage before as an input.
    material.texEnvArg0RGB(colorStage, TTexSource::Texture, CMaterial::SrcColor);
    material.texEnvArg1RGB(colorStage, TTexSource::Diffuse, CMaterial::SrcColor);
    material.texEnvArg0Alpha(colorStage, TTexSource::Texture, CMaterial::SrcAlpha);
    material.texEnvArg1Alpha(colorStage, TTexSource::Diffuse, CMaterial::SrcAlpha);
}

// Called before drawing. The routing and matrix come first because the early return below would
// skip them on draws whose stages are still current.
void CPSMultiTexturedParticle::setupMaterial(ITexture *primary, IDriver &driver, CMaterial &material,
                                             CVertexBuffer &buffer)
{
    if (isMultiTextureEnabled() && _MainOperation == TOperator::EnvBumpMap)
        setupBumpForDriver(driver, buffer);
    if (isSetUpFor(driver))
        return;
    _MultiTexFlags &= ~DirtyAfterRead;

    if (!isMultiTextureEnabled())
    {
        setPrimaryAlone(material, primary);
    }
    else if (_MainOperation != TOperator::EnvBumpMap)
    {
        applyOperator(material, _MainOperation, primary, _SecondTexture);
        _MultiTexFlags &= ~(EnvBumpMapUsed | AlternateTexUsed);
    }
    else if (!driverCanBump(driver))
    {
        // Set even when there is no alternate texture to draw: it records that the driver cannot
        // bump. CPSQuad::drawsAlternate therefore checks for the texture itself.
        _MultiTexFlags |= AlternateTexUsed;
        if (isAlternateTexEnabled() && _AlternateSecondTexture)
        {
            applyOperator(material, _AlternateOperation, primary, _AlternateSecondTexture);
        }
        else
        {
            setPrimaryAlone(material, primary);
        }
        _MultiTexFlags &= ~EnvBumpMapUsed;
    }
    else
    {
        if (asBump(_SecondTexture))
        {
            applyBumpOperator(primary, driver, material);
        }
        else
        {
            // Nothing to bump with: what an earlier set-up put on the stages must not be drawn.
            setPrimaryAlone(material, primary);
        }
        _MultiTexFlags &= ~AlternateTexUsed;
        _MultiTexFlags |= EnvBumpMapUsed;
    }
    setupTexWrapModes(driver);
    // Stored whatever the operator, though isSetUpFor compares it under the bump operator alone.
    _SetUpBumpCapabilities = getBumpCapabilities(driver);
    // Cleared last, so that the object counts as out of date until the stages, wrap modes and
    // capabilities are in place.
    _MultiTexFlags &= ~TouchFlag;
}

// Adds the one extra texture that this driver would draw, or none if that slot is empty. It works
// from the operator and the driver, not from the recorded flag, so it can be called before any
// set-up.
void CPSMultiTexturedParticle::collectTextures(TPSTextureList &textures, const IDriver &driver) const
{
    const bool mainDrawn = _MainOperation != TOperator::EnvBumpMap || driverCanBump(driver);
    ITexture *texture = mainDrawn ? _SecondTexture.get() : _AlternateSecondTexture.get();
    if (texture)
        textures.emplace_back(texture);
}

void CPSMultiTexturedParticle::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    // The flags come first because they decide which of the fields below are present in the
    // stream.
    stream.serial(_MultiTexFlags);
    // The factor is kept whatever the operator, for the bump operator set later.
    if (version >= 2)
        stream.serial(_BumpFactor);
    if (isMultiTextureEnabled())
    {
        // Uses the same upper bound as the setters, so an operator they accept can be read back.
        stream.serialCheckedEnum(_MainOperation, TOperator::Last);
        // The first records keep the bump factor that the object has.
        if (_MainOperation == TOperator::EnvBumpMap && version == 1)
            stream.serial(_BumpFactor);
        stream.serialPolymorphicPtr(_SecondTexture);
        serialSpeeds(stream, _ScrollSpeed);
        if (isAlternateTexEnabled())
        {
            stream.serialCheckedEnum(_AlternateOperation, TOperator::Last);
            stream.serialPolymorphicPtr(_AlternateSecondTexture);
            serialSpeeds(stream, _AlternateScrollSpeed);
        }
        else if (stream.isReading())
        {
            _AlternateSecondTexture = nullptr;
        }
    }
    else if (stream.isReading())
    {
        // Reading into an object already in use must release its old textures, since the stream
        // holds none to replace them.
        _SecondTexture = nullptr;
        _AlternateSecondTexture = nullptr;
    }
}

} // namespace KV3D
