/*
 * Implements the properties that particle kinds mix in: colour, size, 2D angle, plane basis and
 * texture. Most hold a constant beside an optional scheme, and the scheme wins while it is
 * present, so setting a constant drops it. The PSScheme helpers attach, resize and serialise
 * schemes in one way for the different value types. Changes to colour or texture also call a hook
 * through which the particle kind updates its material.
 */
#include "wyx/3d/particle/kinds/ps_particle_properties.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <cmath>
#include <numbers>

namespace KV3D
{

namespace PSScheme
{

// Takes ownership of the scheme and frees the one it replaces. The assertion reports a null
// scheme, which otherwise just empties the slot and brings the constant back.
template <class T>
void set(TPtr<T> &slot, TPtr<T> scheme, const CPSLocated *owner, const char *nullText)
{
    kvassertAs(scheme != nullptr, nullText);
    slot = std::move(scheme);
    // A scheme with memory keeps one value per particle, so on attachment to a live owner its
    // table must take the owner's capacity and current size.
    if (owner && slot && slot->hasMemory())
        slot->resize(owner->getMaxSize(), owner->getSize());
}

// The capacity must stay below 65536. Schemes without memory have no table and are skipped;
// without an owner the table is sized for zero live particles.
template <class T>
void resize(const TPtr<T> &scheme, uint32 capacity, const CPSLocated *owner)
{
    kvassertAs(capacity < (1 << 16), "size < (1 << 16)");
    if (scheme && scheme->hasMemory())
        scheme->resize(capacity, owner ? owner->getSize() : 0);
}

template <class T>
void serialWithFlag(IStream &stream, TPtr<T> &scheme, T &constant)
{
    stream.serialClassVersion(1);
    // Any old scheme is dropped before reading, or it would go on hiding a constant that the
    // stream supplies.
    if (stream.isReading())
        scheme.reset();
    serialSchemeOrValue(stream, scheme, constant);
}

// The template bodies are visible here alone, so a property with a new value type needs its own
// instantiations in this list.
template void set(TPtr<CRGBA> &, TPtr<CRGBA>, const CPSLocated *, const char *);
template void set(TPtr<float> &, TPtr<float>, const CPSLocated *, const char *);
template void set(TPtr<sint32> &, TPtr<sint32>, const CPSLocated *, const char *);
template void set(TPtr<CPlaneBasis> &, TPtr<CPlaneBasis>, const CPSLocated *, const char *);
template void resize(const TPtr<CRGBA> &, uint32, const CPSLocated *);
template void resize(const TPtr<float> &, uint32, const CPSLocated *);
template void resize(const TPtr<sint32> &, uint32, const CPSLocated *);
template void resize(const TPtr<CPlaneBasis> &, uint32, const CPSLocated *);
template void serialWithFlag(IStream &, TPtr<CRGBA> &, CRGBA &);
template void serialWithFlag(IStream &, TPtr<float> &, float &);

} // namespace PSScheme

void CPSColoredParticle::setColor(CRGBA color)
{
    _ColorScheme.reset();
    _Color = color;
    colorSetupChanged();
}

void CPSColoredParticle::setColorScheme(PSScheme::TPtr<CRGBA> scheme)
{
    PSScheme::set(_ColorScheme, std::move(scheme), getColorOwnerLocated(), "col");
    colorSetupChanged();
}

// The buffer and the scheme must agree on the byte order, because the scheme writes its colours
// straight into the buffer's vertices.
void CPSColoredParticle::takeDriverColorOrder(const IDriver &driver, CVertexBuffer &buffer)
{
    buffer.setVertexColorFormat(driver.getVertexColorFormat());
    if (_ColorScheme)
        _ColorScheme->setColorFormat(driver.getVertexColorFormat());
}

void CPSSizedParticle::setSize(float size)
{
    _SizeScheme.reset();
    _ParticleSize = size;
}

void CPSSizedParticle::setSizeScheme(PSScheme::TPtr<float> scheme)
{
    PSScheme::set(_SizeScheme, std::move(scheme), getSizeOwnerLocated(), "size != NULL");
}

// One table shared by the whole class; the flag below tells whether it has been filled.
CPSRotated2DParticle::TRotTable CPSRotated2DParticle::_RotTable{};
bool CPSRotated2DParticle::_InitializedRotTab = false;

void CPSRotated2DParticle::setAngle2D(float angle)
{
    _Angle2DScheme.reset();
    _Angle2D = angle;
}

void CPSRotated2DParticle::setAngle2DScheme(PSScheme::TPtr<float> scheme)
{
    PSScheme::set(_Angle2DScheme, std::move(scheme), getAngle2DOwnerLocated(), "angle2DScheme");
}

void CPSRotated2DParticle::initRotTable()
{
    // A full turn in 256 steps, four floats per step. Entry 0 gives -1, 1, 1, 1, and entry 64, a
    // quarter turn, gives about -1, -1, -1, 1.
    for (uint32 entry = 0; entry < 256; ++entry)
    {
        const double angle = entry / 256.0 * 2 * std::numbers::pi;
        const float c = static_cast<float>(std::cos(angle));
        const float s = static_cast<float>(std::sin(angle));
        float *row = &_RotTable[4 * entry];
        row[0] = -c - s;
        row[1] = c - s;
        row[2] = c - s;
        row[3] = c + s;
    }
    _InitializedRotTab = true;
}

// initRotTable has to run first; the table holds zeros until then.
const float *CPSRotated2DParticle::getRotTable()
{
    kvassert(_InitializedRotTab);
    return _RotTable.data();
}

void CPSRotated3DPlaneParticle::setPlaneBasis(const CPlaneBasis &basis)
{
    _PlaneBasisScheme.reset();
    _PlaneBasis = basis;
}

void CPSRotated3DPlaneParticle::setPlaneBasisScheme(PSScheme::TPtr<CPlaneBasis> scheme)
{
    PSScheme::set(_PlaneBasisScheme, std::move(scheme), getPlaneBasisOwnerLocated(), "basisMaker");
}

void CPSRotated3DPlaneParticle::serialPlaneBasisScheme(IStream &stream)
{
    stream.serialClassVersion(1);
    // A null pointer in the stream is itself the sign that a constant basis follows, so no
    // separate flag is stored.
    stream.serialPolymorphicPtr(_PlaneBasisScheme);
    if (!_PlaneBasisScheme)
        _PlaneBasis.serial(stream);
}

void CPSTexturedParticle::setTextureGroup(CTextureGrouped *texGroup)
{
    // No group would leave an index scheme that is neither drawn nor stored: setTexture drops both.
    kvassert(texGroup);
    if (!texGroup)
        return;
    // The group is held before the texture goes, since the texture may be that very group.
    _TexGroup = texGroup;
    _Tex = nullptr;
    textureSetupChanged();
}

// An index scheme picks images out of a group, so it goes with the group. The constant index is
// kept for a group set later.
void CPSTexturedParticle::setTexture(ITexture *texture)
{
    _TextureIndexScheme.reset();
    _Tex = texture;
    _TexGroup = nullptr;
    textureSetupChanged();
}

// The hook is not called, since another index within the group leaves the texture itself
// unchanged.
void CPSTexturedParticle::setTextureIndex(sint32 index)
{
    _TextureIndexScheme.reset();
    _TextureIndex = index;
}

void CPSTexturedParticle::setTextureIndexScheme(PSScheme::TPtr<sint32> scheme)
{
    kvassertAs(scheme != nullptr, "animOrder");
    kvassert(_TexGroup);
    // A scheme refused here is destroyed with the parameter, and the current one stays in place.
    if (!_TexGroup)
        return;
    PSScheme::set(_TextureIndexScheme, std::move(scheme), getTextureIndexOwnerLocated(), "animOrder");
    textureSetupChanged();
}

void CPSTexturedParticle::serialTextureScheme(IStream &stream)
{
    // From version 2 the constant index is held beside a texture or an index scheme too, for the group or the
    // constant set later.
    const uint32 version = stream.serialClassVersion(2);
    // Cleared first so that a record with a plain texture leaves no group or scheme behind, and
    // the reverse.
    if (stream.isReading())
    {
        _TextureIndexScheme.reset();
        _Tex = nullptr;
        _TexGroup = nullptr;
    }
    // On writing, the flag reflects the current state; on reading, it is overwritten and selects
    // the branch. The scheme flag below works the same way.
    bool useGroup = _TexGroup != nullptr;
    stream.serial(useGroup);
    if (!useGroup)
    {
        stream.serialPolymorphicPtr(_Tex);
        if (version >= 2)
            stream.serial(_TextureIndex);
        return;
    }
    stream.serialPolymorphicPtr(_TexGroup);
    bool useScheme = _TextureIndexScheme != nullptr;
    stream.serial(useScheme);
    if (useScheme)
    {
        stream.serialPolymorphicPtr(_TextureIndexScheme);
        if (version >= 2)
            stream.serial(_TextureIndex);
        else if (stream.isReading())
            _TextureIndex = 0;
    }
    else
    {
        stream.serial(_TextureIndex);
    }
}

} // namespace KV3D
