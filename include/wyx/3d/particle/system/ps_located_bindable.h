#pragma once

#include "wyx/3d/particle/system/particle_system_process.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vec2.h"

#include <string>
#include <vector>

namespace KV3D
{

class CParticleSystem;
class CPSLocated;
struct CPSEmitterSnapshot;

/// The one rule for every link from a bound object to a located that it acts on or emits, given the systems that
/// hold the two ends (null for none): a system is written with every located that its objects reach, so both lie in
/// one system. An end that lies in none yet may be linked to either, so that linked locateds can be made outside a
/// system and attached one by one.
bool linkStaysInOneSystem(const CParticleSystem *from, const CParticleSystem *to);

/// Whether a record written from `from` holds its link to `to`: a located of a system does not store its links to a
/// located that lies in none yet, which a reader of the system would meet outside it and refuse. The system steps
/// nothing into such a located, so the record keeps what the system does.
bool linkIsStored(const CPSLocated *from, const CPSLocated *to);

/// What `getBindableKind` answers. The located steps its bound objects in ascending `getStepPriority`.
enum PSBindableKind : uint32
{
    PSKindForce = 0,
    PSKindParticle = 1,
    PSKindEmitter = 2,
    PSKindLight = 3,
    PSKindZone = 4,
    PSKindSound = 5
};

/// The step priorities of the kinds.
inline constexpr uint32 PSForcePriority = 4000;
inline constexpr uint32 PSParticlePriority = 1000;
inline constexpr uint32 PSEmitterPriority = 500;
inline constexpr uint32 PSLightPriority = 600;
inline constexpr uint32 PSZonePriority = 3500;
inline constexpr uint32 PSSoundPriority = 500;

/// Everything bound to a located: particle kinds, emitters, forces, zones, sounds and lights. It is owned by one
/// located and keeps its own per-particle arrays the same length as the located's, through newElement,
/// deleteElement and resize.
///
/// A kind that overrides one form of deleteElement should bring the other in with a using-declaration.
class CPSLocatedBindable : public KVMISC::IStreamable
{
public:
    CPSLocatedBindable();
    CPSLocatedBindable(const CPSLocatedBindable &) = delete;
    CPSLocatedBindable &operator=(const CPSLocatedBindable &) = delete;
    /// Leaves the system's external-id map.
    ~CPSLocatedBindable() override;

    /// Version 4: owner, LOD, name and external id. Reading stores the owner without setOwner.
    void serial(IStream &stream) override;

    /// Before the located deletes the object: gives back its user-matrix reference.
    virtual void prepareForRemoval();

    virtual uint32 getBindableKind() const = 0;
    virtual uint32 getStepPriority() const = 0;
    virtual void step(PSPass pass) = 0;

    /// `located`, which this object acts on, is going away.
    virtual void notifyTargetRemoved(CPSLocated *located);
    virtual void releaseRefTo(const CParticleSystemProcess *) {}
    virtual void releaseAllRef() {}

    /// Enlarges the located's box by what this object draws beyond the particles; false when it draws nothing more.
    virtual bool extendBBox(KVMISC::CAxisBox &) const { return false; }
    virtual bool contributesToBBox() const { return true; }
    virtual bool hasParticles() const { return false; }
    virtual bool hasEmitters() const { return false; }
    /// Before the owner's mode changes.
    virtual void ownerMatrixModeChanged(PSMatrixMode) {}
    virtual void motionTypeChanged(bool /*parametric*/) {}
    virtual bool usesUserMatrix() const { return false; }
    virtual void collectTextures(TPSTextureList &, IDriver &) {}
    virtual void setDepthBias(float) {}
    virtual void showSceneModels(bool) {}

    /// A particle was appended to the owner; `getOwner()->getSize()` does not count it yet.
    virtual void newElement(const CPSEmitterSnapshot &emitter) = 0;
    /// The particle dies `timeUntilNextSimStep` seconds before the end of the current step.
    virtual void deleteElement(uint32 index, float timeUntilNextSimStep);
    virtual void deleteElement(uint32 index) = 0;
    virtual void resize(uint32 size) = 0;
    /// The largest room that a located holding this object may have: a located refuses to bind it beyond, or to
    /// grow past it while it holds it.
    virtual uint32 getMaxOwnerSize() const { return 0xffff; }
    virtual void notifyBounce(uint32 /*index*/, float /*timeAfterCollision*/) {}

    /// Without an owner the object releases its references and empties its per-particle arrays.
    virtual void setOwner(CPSLocated *located);
    virtual void systemDateChanged() {}
    /// The owner has moved to another particle system, and counts its positions in that one's bases.
    virtual void ownerSystemChanged() {}

    /// The locateds that this object acts on or feeds, each of which lists it among its observers. A read system
    /// checks both ends of every such link.
    virtual void getLinkedLocateds(std::vector<const CPSLocated *> &locateds) const;

    /// Called once a whole system has been read, with its owner in place: a kind throws EInvalidDataStream through
    /// `stream.checkData` when what it read cannot be (arrays of the wrong length, counts out of range).
    virtual void checkRead(const IStream &stream) const;

    CPSLocated *getOwner() { return _Owner; }
    const CPSLocated *getOwner() const { return _Owner; }

    void setName(const std::string &name) { _Name = name; }
    const std::string &getName() const { return _Name; }
    void setActive(bool active) { _Active = active; }
    bool isActive() const { return _Active; }
    /// 0 at every level of detail, else only while the system's current LOD is this one.
    void setLOD(sint32 lod) { _LOD = lod; }
    sint32 getLOD() const { return _LOD; }

    /// 0 is no id. Registered with the owner's system when there is one.
    void setExternID(uint32 id);
    uint32 getExternID() const { return _ExternID; }

    // What the owner and its system hold. Each asserts an owner.

    IDriver *getDriver() const;
    CGlyphCacheManager *getFontManager();
    const CGlyphCacheManager *getFontManager() const;
    /// The identity when the system has none.
    const CMatrix &getSysMat() const;
    const CMatrix &getInvertedSysMat() const;
    const CMatrix &getViewMat() const;
    const CMatrix &getInvertedViewMat() const;
    void setupDriverModelMatrix();
    const CMatrix &getLocalToWorldMatrix() const;

    /// Draws the segments (two points each, `2 * numSegments` points), `size` times larger, at every particle of
    /// the owner, facing the viewer: red for the element selected in the tools, grey for the others.
    void drawToolIcon(const KVMISC::CVec2 segments[], uint32 numSegments, float size);

protected:
    // A read that fails takes the links apart before it frees the objects.
    friend class CParticleSystem;

    /// Red for the instance (the owner's particle) selected in the tools, grey for the others.
    CRGBA getToolColor(uint32 instance) const;
    /// The driver with the owner's basis as model matrix, or null when there is nothing to draw with.
    IDriver *startToolDrawing();

    /// Borrowed: the located owns this object.
    CPSLocated *_Owner = nullptr;
    uint32 _ExternID = 0;
    sint32 _LOD = 0;
    std::string _Name;
    bool _Active = true;
};

/// A bound object that acts on the particles of target locateds. Each target lists the object among its
/// observers, so that either side can go first.
class CPSTargetLocatedBindable : public CPSLocatedBindable
{
public:
    CPSTargetLocatedBindable() = default;
    /// Leaves the observers of every target.
    ~CPSTargetLocatedBindable() override;

    /// Version 1: owner, name (always read) and targets. Reading expects a fresh object.
    void serial(IStream &stream) override;

    void prepareForRemoval() override;
    void notifyTargetRemoved(CPSLocated *located) override;
    void releaseRefTo(const CParticleSystemProcess *process) override;
    void releaseAllRef() override;
    void getLinkedLocateds(std::vector<const CPSLocated *> &locateds) const override;

    /// Adds a target, which must not be one yet, and becomes its observer. Kinds add their own set-up. False, with
    /// nothing changed, for a located of another system than the owner's.
    virtual bool attachTarget(CPSLocated *located);
    /// Undoes what the kind set up on the target. Nothing here.
    virtual void releaseTargetResources(CPSLocated *) {}

    uint32 getNbTargets() const { return uint32(_Targets.size()); }
    CPSLocated *getTarget(uint32 index) { return _Targets[index]; }
    const CPSLocated *getTarget(uint32 index) const { return _Targets[index]; }

protected:
    friend class CParticleSystem;

    /// Borrowed, without duplicates.
    std::vector<CPSLocated *> _Targets;
};

} // namespace KV3D
