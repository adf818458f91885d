/*
 * Prepares what is common to particles drawn as quads: the vertex buffer, its per-quad colours and
 * coordinates, and the material. beginDraw picks a shared buffer by the features in use and sets
 * up the material; updateVbColNUVForRender then fills that buffer batch by batch. Both sides
 * derive their choices from getNeededVBFlags and drawsAlternate, so the buffer layout, scroll
 * speeds and stages match. The multi-texture settings come from CPSMultiTexturedParticle, whose
 * touch mark decides when stages are rebuilt.
 */
#include "wyx/3d/particle/kinds/ps_quad.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace KV3D
{

namespace
{

bool isMoving(const KVMISC::CVec2 &speed)
{
    return speed.x != 0 || speed.y != 0;
}

} // namespace

CPSQuad::CPSQuad(ITexture *texture)
{
    setTexture(texture);
    init();
}

// The two hooks at the end are called by hand, to bring the fresh material in line with the colour
// and texture that the object already has.
void CPSQuad::init()
{
    _Mat.setLighting(false);
    _Mat.setDoubleSided(true);
    colorSetupChanged();
    textureSetupChanged();
}

void CPSQuad::setTexture(ITexture *texture)
{
    CPSTexturedParticle::setTexture(texture);
    touch();
}

void CPSQuad::setTextureGroup(CTextureGrouped *texGroup)
{
    CPSTexturedParticle::setTextureGroup(texGroup);
    touch();
}

// With multi-texturing on, stage 0 may belong to the bump map, so the binding is left to
// setupMaterial through the touch mark. Otherwise the texture can go straight onto stage 0.
void CPSQuad::textureSetupChanged()
{
    if (isMultiTextureEnabled())
        touch();
    else
        _Mat.setTexture(0, _TexGroup ? static_cast<ITexture *>(_TexGroup.get()) : _Tex.get());
}

uint32 CPSQuad::getNumWantedTris() const
{
    kvassert(_Owner);
    return _Owner ? 2 * _Owner->getSize() : 0;
}

void CPSQuad::collectTextures(TPSTextureList &textures, IDriver &driver)
{
    if (_TexGroup)
        textures.emplace_back(_TexGroup.get());
    else if (_Tex)
        textures.emplace_back(_Tex);
    CPSMultiTexturedParticle::collectTextures(textures, driver);
}

// Sizes can be negative, so the larger magnitude counts: a scheme from -3 to 2 extends the half
// size by 3 on each axis.
bool CPSQuad::extendBBox(KVMISC::CAxisBox &box) const
{
    const float extent = _SizeScheme
                             ? std::max(std::fabs(_SizeScheme->getMinValue()), std::fabs(_SizeScheme->getMaxValue()))
                             : _ParticleSize;
    box.setHalfSize(box.getHalfSize() + CVector(extent, extent, extent));
    return true;
}

// Births, deaths and resizes must reach all three properties, or their tables would no longer line
// up with the owner's particle indices.
void CPSQuad::newElement(const CPSEmitterSnapshot &emitter)
{
    newSizeElement(emitter);
    newColorElement(emitter);
    newTextureIndexElement(emitter);
}

void CPSQuad::deleteElement(uint32 index)
{
    deleteSizeElement(index);
    deleteColorElement(index);
    deleteTextureIndexElement(index);
}

void CPSQuad::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    resizeSize(size);
    resizeColor(size);
    resizeTextureIndex(size);
}

// Version 1 records end before the multi-texture settings, which then stay as they are in the
// object.
void CPSQuad::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    CPSParticle::serial(stream);
    serialSizeScheme(stream);
    serialColorScheme(stream);
    serialTextureScheme(stream);
    CPSMaterial::serial(stream);
    if (version >= 2)
        CPSMultiTexturedParticle::serial(stream);
}

bool CPSQuad::drawsAlternate(const IDriver &driver) const
{
    // A driver that cannot bump falls back on the alternate texture only when there is one to draw; otherwise the
    // first stage is drawn alone, and scrolls at the main speed.
    return isAlternateTexInUse(driver) && isAlternateTexEnabled() && _AlternateSecondTexture;
}

uint32 CPSQuad::getNeededVBFlags(const IDriver &driver) const
{
    // A group counts as animated because each quad can show a different image and so needs
    // coordinates of its own.
    uint32 flags = _TexGroup ? uint32(VBTex | VBTexAnimated) : (_Tex ? uint32(VBTex) : 0);
    if (_ColorScheme)
        flags |= VBCol;
    // Without a primary texture the second stage gets no coordinates either.
    if (!(flags & VBTex) || !isMultiTextureEnabled())
        return flags;
    const bool alternate = drawsAlternate(driver);
    const auto &speeds = alternate ? _AlternateScrollSpeed : _ScrollSpeed;
    const TOperator op = alternate ? _AlternateOperation : _MainOperation;
    if (isMoving(speeds[0]))
        flags |= VBTexAnimated;
    // For a texture with a still first stage and a moving second texture under Modulate, the
    // result is VBTex, VBTex2 and VBTex2Animated. The alternate case needs no texture test, as
    // drawsAlternate has made it.
    if (alternate || _SecondTexture)
        flags |= op == TOperator::Decal || !isMoving(speeds[1]) ? uint32(VBTex2) : uint32(VBTex2 | VBTex2Animated);
    return flags;
}

CVertexBuffer &CPSQuad::getNeededVB(const IDriver &driver) const
{
    const uint32 flags = getNeededVBFlags(driver);
    kvassert((flags & ~VBFullMask) == 0);
    // The buffers are static and shared, so they are built once, on first use, even when several
    // threads get here together.
    static std::once_flag buffersBuilt;
    std::call_once(buffersBuilt,
                   []
                   {
                       if (!_VbTab[0])
                           buildVertexBuffers();
                   });
    kvassertAs(_VbTab[flags] != nullptr, "_VbTab[flags] != NULL");
    return *_VbTab[flags & VBFullMask];
}

// Each quad shows a whole unit square of the texture, shifted by speed times date: with a
// horizontal speed of 0.5 and a date of 3, u runs from 1.5 to 2.5.
void CPSQuad::writeScrolledCoords(CVertexBufferReadWrite &access, uint32 texCoordSet, const KVMISC::CVec2 &speed,
                                  bool byAge, uint32 startIndex, uint32 count, uint32 srcStep)
{
    auto writeQuad = [&](uint32 quad, float date)
    {
        const float u = speed.x * date;
        const float v = speed.y * date;
        access.setTexCoord(4 * quad, texCoordSet, u, v);
        access.setTexCoord(4 * quad + 1, texCoordSet, u + 1, v);
        access.setTexCoord(4 * quad + 2, texCoordSet, u + 1, v + 1);
        access.setTexCoord(4 * quad + 3, texCoordSet, u, v + 1);
    };
    if (!byAge)
    {
        const float date = _Owner->getOwner()->getSystemDate();
        for (uint32 quad = 0; quad < count; ++quad)
            writeQuad(quad, date);
        return;
    }
    const float *ages = _Owner->getTime().data();
    // The start index counts drawn quads, so it is scaled by the step to find the source position
    // in 16.16 fixed point. With a step of 0x28000 and start 0, the quads read particles 0, 2, 5
    // and 7. The step must be the one used for the colours, or a quad would scroll by another
    // particle's time.
    uint32 position = startIndex * srcStep;
    for (uint32 quad = 0; quad < count; ++quad, position += srcStep)
        writeQuad(quad, ages[srcStep == 0x10000 ? startIndex + quad : position >> 16]);
}

void CPSQuad::modulateVertexColors(CVertexBufferReadWrite &access, const CVertexBuffer &buffer,
                                   uint32 vertexCount) const
{
    CRGBA system = getSystemColor();
    // The stored bytes are multiplied channel by channel in buffer order, so the system colour is
    // put in the same order first.
    if (buffer.getVertexColorFormat() == CVertexBuffer::BGRA)
        std::swap(system.R, system.B);
    auto *color = reinterpret_cast<uint8 *>(access.getColorPointer(0));
    const uint32 stride = buffer.getVertexSize();
    for (uint32 vertex = 0; vertex < vertexCount; ++vertex, color += stride)
    {
        CRGBA value;
        // The colour sits at an arbitrary offset in the vertex, and copying its bytes avoids any
        // assumption about alignment or type.
        std::memcpy(&value, color, sizeof(value));
        value.modulate(value, system);
        std::memcpy(color, &value, sizeof(value));
    }
}

// Fills one batch of quads, with the first vertex of the buffer belonging to startIndex. The count
// must not exceed QuadBatchSize, which is the size of the index table for texture groups.
void CPSQuad::updateVbColNUVForRender(CVertexBuffer &buffer, uint32 startIndex, uint32 count, uint32 srcStep,
                                      IDriver &driver)
{
    kvassert(_Owner);
    if (!_Owner || count == 0)
        return;
    CVertexBufferReadWrite access;
    buffer.lock(access);
    const uint32 stride = buffer.getVertexSize();
    if (_ColorScheme)
    {
        _ColorScheme->make4(_Owner, startIndex, access.getColorPointer(0), stride, count, srcStep);
        // Under a second stage no stage is left to multiply the particles' colours by the system's, and a material
        // colour does not reach vertices that have colours of their own: the colours carry it themselves.
        if (isMultiTextureEnabled() && _Owner->getOwner() && mustModulateSchemeColors())
            modulateVertexColors(access, buffer, 4 * count);
    }

    if (_TexGroup)
    {
        std::array<sint32, QuadBatchSize> indexTable;
        auto indexes = PSScheme::makeBatch<sint32>(_TextureIndexScheme.get(), _TextureIndex, _Owner, startIndex,
                                                   indexTable.data(), count, srcStep);
        // The iterator yields either the scheme's values or the constant index repeated, so the
        // loop needs no separate case.
        for (uint32 quad = 0; quad < count; ++quad, ++indexes)
        {
            const CTextureGrouped::TFourUV &corners = _TexGroup->getTexCoords(*indexes);
            for (uint32 corner = 0; corner < 4; ++corner)
                access.setTexCoord(4 * quad + corner, 0, corners[corner]);
        }
    }

    kvassertAs(_Owner->getOwner(), "_Owner && _Owner->getOwner()");
    if (!isMultiTextureEnabled() || !(_Tex || _TexGroup))
        return;
    // Only the coordinates that this buffer computes are written: the others are shared by every quad.
    const uint32 flags = getNeededVBFlags(driver);
    const bool alternate = drawsAlternate(driver);
    const bool byAge = (_MultiTexFlags & (alternate ? ScrollUseLocalDateAlternate : ScrollUseLocalDate)) != 0;
    const auto &speeds = alternate ? _AlternateScrollSpeed : _ScrollSpeed;
    // Coordinates from a group are left out: they were written above, and scrolling would carry
    // them off the chosen image.
    if (!_TexGroup && (flags & VBTexAnimated) && isMoving(speeds[0]))
        writeScrolledCoords(access, 0, speeds[0], byAge, startIndex, count, srcStep);
    if ((flags & VBTex2Animated) && isMoving(speeds[1]))
        writeScrolledCoords(access, 1, speeds[1], byAge, startIndex, count, srcStep);
}

void CPSQuad::updateMatBeforeRendering(IDriver &driver, CVertexBuffer &buffer)
{
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner && _Owner->getOwner()");
    // Buffers are shared between particles, and the bump set-up crosses their routing, so each
    // draw starts again from the direct one.
    buffer.setUVRouting(0, 0);
    buffer.setUVRouting(1, 1);
    ITexture *primary = _TexGroup ? static_cast<ITexture *>(_TexGroup.get()) : _Tex.get();
    if (isMultiTextureEnabled())
    {
        setupMaterial(primary, driver, _Mat, buffer);
        // The second stage takes the place where the system's colour is folded into per-particle colours: the
        // material carries it, and with no colour scheme the quads' own colour too.
        updateColor(_ColorScheme ? getSystemColor() : getConstantColor(_Color));
        return;
    }
    // Once multi-texturing is off, stage 0 is built again from the texture alone, so that nothing of the second
    // stage's set-up survives.
    if (isTouched())
        setupMaterial(primary, driver, _Mat, buffer);
    if (_ColorScheme && mustModulateSchemeColors())
    {
        forceModulateConstantColor(true, getSystemColor());
        return;
    }
    // Undoes the modulation that an earlier draw with a colour scheme may have left on the
    // material.
    forceModulateConstantColor(false, CRGBA::White);
    updateColor(getConstantColor(_Color));
}

void CPSQuad::setupTexWrapModes(IDriver &driver)
{
    auto wrapFor = [](ITexture *texture, const KVMISC::CVec2 &speed)
    {
        if (!texture)
            return;
        // Scrolling takes coordinates beyond 1, so a moving axis must repeat, while a still one
        // clamps. A speed of (0.1, 0) repeats in S and clamps in T.
        texture->setWrapS(speed.x == 0 ? ITexture::Clamp : ITexture::Repeat);
        texture->setWrapT(speed.y == 0 ? ITexture::Clamp : ITexture::Repeat);
    };
    if (!isMultiTextureEnabled())
    {
        wrapFor(_Tex, KVMISC::CVec2());
        return;
    }
    const bool alternate = drawsAlternate(driver);
    const auto &speeds = alternate ? _AlternateScrollSpeed : _ScrollSpeed;
    // With a texture group, _Tex is null and the call does nothing, so the group's wrap modes are
    // left as they are.
    wrapFor(_Tex, speeds[0]);
    wrapFor(alternate ? _AlternateSecondTexture.get() : _SecondTexture.get(), speeds[1]);
}

// Needs an owner. The buffer comes first, since the colour order and the routing are written into
// it, and the colour order has to be known before updateVbColNUVForRender writes any colours.
CVertexBuffer &CPSQuad::beginDraw(IDriver &driver, uint32 count)
{
    CVertexBuffer &buffer = getNeededVB(driver);
    takeDriverColorOrder(driver, buffer);
    updateMatBeforeRendering(driver, buffer);
    _Owner->addDrawnParticleCount(count);
    setupDriverModelMatrix();
    return buffer;
}

} // namespace KV3D
