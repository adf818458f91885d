#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <memory>

namespace KV3D
{

class CPSLocated;
class CVertexBuffer;
class IDriver;
struct CPSEmitterSnapshot;

/// What the property mix-ins share: a constant for every particle, or an owned scheme that gives one value per
/// particle and, when it keeps one value per particle, follows the births, deaths and capacity of the owner.
namespace PSScheme
{

template <class T>
using TPtr = std::unique_ptr<CPSAttribMaker<T>>;

/// Replaces the scheme; a null one is refused with a report carrying `nullText`. A scheme with memory is sized at
/// once for `owner`.
template <class T>
void set(TPtr<T> &slot, TPtr<T> scheme, const CPSLocated *owner, const char *nullText);

template <class T>
void newElement(const TPtr<T> &scheme, const CPSEmitterSnapshot &emitter)
{
    if (scheme && scheme->hasMemory())
        scheme->newElement(emitter);
}

template <class T>
void deleteElement(const TPtr<T> &scheme, uint32 index)
{
    if (scheme && scheme->hasMemory())
        scheme->deleteElement(index);
}

/// `capacity` must be below 65536.
template <class T>
void resize(const TPtr<T> &scheme, uint32 capacity, const CPSLocated *owner);

/// Version 1: whether a scheme follows, then the scheme or the constant. Reading replaces the scheme.
template <class T>
void serialWithFlag(IStream &stream, TPtr<T> &scheme, T &constant);

/// The values of one batch of particles, walked one particle at a time: a scheme's, or one constant for all.
template <class T>
struct CBatch
{
    const T *Values;
    /// 0 for the constant.
    uint32 Step;

    const T &operator*() const { return *Values; }
    const T *operator->() const { return Values; }
    const T &operator[](uint32 k) const { return Values[k * Step]; }
    CBatch &operator++()
    {
        Values += Step;
        return *this;
    }
};

/// With a scheme, its values for `count` particles from `start`, one in `srcStep` (16.16), in `table` or in the
/// scheme's own storage; without one, `constant`, which must outlive the batch.
template <class T>
CBatch<T> makeBatch(const CPSAttribMaker<T> *scheme, const T &constant, CPSLocated *owner, uint32 start, T *table,
                    uint32 count, uint32 srcStep)
{
    if (!scheme)
        return {&constant, 0};
    return {static_cast<const T *>(scheme->make(owner, start, table, sizeof(T), count, true, srcStep, false)), 1};
}

} // namespace PSScheme

/// The colour of each particle; opaque white by default.
class CPSColoredParticle
{
public:
    virtual ~CPSColoredParticle() = default;

    /// Drops the scheme.
    void setColor(CRGBA color);
    void setColorScheme(PSScheme::TPtr<CRGBA> scheme);
    CRGBA getColor() const { return _Color; }
    CPSAttribMaker<CRGBA> *getColorScheme() const { return _ColorScheme.get(); }

protected:
    virtual CPSLocated *getColorOwnerLocated() const = 0;
    /// After the colour turned constant or per particle.
    virtual void colorSetupChanged() = 0;

    void newColorElement(const CPSEmitterSnapshot &emitter) { PSScheme::newElement(_ColorScheme, emitter); }
    void deleteColorElement(uint32 index) { PSScheme::deleteElement(_ColorScheme, index); }
    void resizeColor(uint32 capacity) { PSScheme::resize(_ColorScheme, capacity, getColorOwnerLocated()); }
    /// Version 1. Calls no hook.
    void serialColorScheme(IStream &stream) { PSScheme::serialWithFlag(stream, _ColorScheme, _Color); }
    /// Brings `buffer` and the scheme to the byte order of `driver`'s vertex colours, before the scheme writes into
    /// the buffer.
    void takeDriverColorOrder(const IDriver &driver, CVertexBuffer &buffer);

    CRGBA _Color = CRGBA::White;
    PSScheme::TPtr<CRGBA> _ColorScheme;
};

/// The size of each particle, a half-extent in the located's units; 0.3 by default.
class CPSSizedParticle
{
public:
    virtual ~CPSSizedParticle() = default;

    /// Drops the scheme.
    void setSize(float size);
    void setSizeScheme(PSScheme::TPtr<float> scheme);
    float getSize() const { return _ParticleSize; }
    CPSAttribMaker<float> *getSizeScheme() const { return _SizeScheme.get(); }

protected:
    virtual CPSLocated *getSizeOwnerLocated() const = 0;

    void newSizeElement(const CPSEmitterSnapshot &emitter) { PSScheme::newElement(_SizeScheme, emitter); }
    void deleteSizeElement(uint32 index) { PSScheme::deleteElement(_SizeScheme, index); }
    void resizeSize(uint32 capacity) { PSScheme::resize(_SizeScheme, capacity, getSizeOwnerLocated()); }
    /// Version 1.
    void serialSizeScheme(IStream &stream) { PSScheme::serialWithFlag(stream, _SizeScheme, _ParticleSize); }

    float _ParticleSize = 0.3f;
    PSScheme::TPtr<float> _SizeScheme;
};

/// The angle of each particle in the view plane, in 256ths of a turn; 0 by default. Also holds the rotation table
/// of the kinds that turn quads.
class CPSRotated2DParticle
{
public:
    /// Four floats for each whole angle i: -c - s, c - s, c - s, c + s, with c and s its cosine and sine.
    using TRotTable = std::array<float, 256 * 4>;

    virtual ~CPSRotated2DParticle() = default;

    /// Drops the scheme.
    void setAngle2D(float angle);
    void setAngle2DScheme(PSScheme::TPtr<float> scheme);
    float getAngle2D() const { return _Angle2D; }
    CPSAttribMaker<float> *getAngle2DScheme() const { return _Angle2DScheme.get(); }

    /// Fills the table; run once when the particle classes are registered.
    static void initRotTable();
    /// Reports a failed assertion before `initRotTable`.
    static const float *getRotTable();

protected:
    virtual CPSLocated *getAngle2DOwnerLocated() const = 0;

    void newAngle2DElement(const CPSEmitterSnapshot &emitter) { PSScheme::newElement(_Angle2DScheme, emitter); }
    void deleteAngle2DElement(uint32 index) { PSScheme::deleteElement(_Angle2DScheme, index); }
    void resizeAngle2D(uint32 capacity) { PSScheme::resize(_Angle2DScheme, capacity, getAngle2DOwnerLocated()); }
    /// Version 1.
    void serialAngle2DScheme(IStream &stream) { PSScheme::serialWithFlag(stream, _Angle2DScheme, _Angle2D); }

    float _Angle2D = 0;
    PSScheme::TPtr<float> _Angle2DScheme;

private:
    static TRotTable _RotTable;
    static bool _InitializedRotTab;
};

/// The plane of each particle; X = (1, 0, 0) and Y = (0, 1, 0) by default.
class CPSRotated3DPlaneParticle
{
public:
    virtual ~CPSRotated3DPlaneParticle() = default;

    /// Drops the scheme.
    void setPlaneBasis(const CPlaneBasis &basis);
    void setPlaneBasisScheme(PSScheme::TPtr<CPlaneBasis> scheme);
    const CPlaneBasis &getPlaneBasis() const { return _PlaneBasis; }
    CPSAttribMaker<CPlaneBasis> *getPlaneBasisScheme() const { return _PlaneBasisScheme.get(); }

protected:
    virtual CPSLocated *getPlaneBasisOwnerLocated() const = 0;

    void newPlaneBasisElement(const CPSEmitterSnapshot &emitter) { PSScheme::newElement(_PlaneBasisScheme, emitter); }
    void deletePlaneBasisElement(uint32 index) { PSScheme::deleteElement(_PlaneBasisScheme, index); }
    void resizePlaneBasis(uint32 capacity)
    {
        PSScheme::resize(_PlaneBasisScheme, capacity, getPlaneBasisOwnerLocated());
    }
    /// Version 1: the scheme or a null pointer, then the constant when there is no scheme.
    void serialPlaneBasisScheme(IStream &stream);

    CPlaneBasis _PlaneBasis{CVector(1, 0, 0), CVector(0, 1, 0)};
    PSScheme::TPtr<CPlaneBasis> _PlaneBasisScheme;
};

/// A texture, or a group of textures of which each particle shows one by its index. At most one of the two is set.
class CPSTexturedParticle
{
public:
    virtual ~CPSTexturedParticle() = default;

    /// Counted; a null group is refused. Drops the texture, and keeps the index and its scheme.
    virtual void setTextureGroup(CTextureGrouped *texGroup);
    /// Counted; null for none. Drops the group and the index scheme.
    virtual void setTexture(ITexture *texture);
    CTextureGrouped *getTextureGroup() const { return _TexGroup; }
    ITexture *getTexture() const { return _Tex; }

    /// Drops the scheme.
    void setTextureIndex(sint32 index);
    /// Only while a group is set; refused otherwise.
    void setTextureIndexScheme(PSScheme::TPtr<sint32> scheme);
    sint32 getTextureIndex() const { return _TextureIndex; }
    CPSAttribMaker<sint32> *getTextureIndexScheme() const { return _TextureIndexScheme.get(); }

protected:
    virtual CPSLocated *getTextureIndexOwnerLocated() const = 0;
    /// After the texture, the group or the index scheme changed.
    virtual void textureSetupChanged() = 0;

    void newTextureIndexElement(const CPSEmitterSnapshot &emitter)
    {
        PSScheme::newElement(_TextureIndexScheme, emitter);
    }
    void deleteTextureIndexElement(uint32 index) { PSScheme::deleteElement(_TextureIndexScheme, index); }
    void resizeTextureIndex(uint32 capacity)
    {
        PSScheme::resize(_TextureIndexScheme, capacity, getTextureIndexOwnerLocated());
    }
    /// Version 2: the texture, or the group with its index scheme or constant index; the constant index then follows
    /// the texture or the scheme too. Version 1 reads the index beside a scheme as 0. Calls no hook.
    void serialTextureScheme(IStream &stream);

    CCountedPtr<ITexture> _Tex;
    CCountedPtr<CTextureGrouped> _TexGroup;
    sint32 _TextureIndex = 0;
    PSScheme::TPtr<sint32> _TextureIndexScheme;
};

/// A single texture, without index.
class CPSTexturedParticleNoAnim
{
public:
    virtual ~CPSTexturedParticleNoAnim() = default;

    virtual void setTexture(ITexture *texture) = 0;
    virtual ITexture *getTexture() = 0;
    virtual const ITexture *getTexture() const = 0;
};

} // namespace KV3D
