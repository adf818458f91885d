#pragma once

#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_process.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vector.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

class CParticleSystem;
class CPSForce;
class CPSLocated;
class CPSLocatedBindable;
class CPSZone;
class CScene;
template <class T>
class CPSAttribMaker;

/// The state of the particle that emits a new one, handed to every bound object and to the schemes.
struct CPSEmitterSnapshot
{
    /// Null when the particle comes from outside an emitter.
    CPSLocated *EmitterLocated = nullptr;
    CVector Pos = CVector::Null;
    CVector Speed = CVector::Null;
    float InvMass = 1;
    /// The emitter's age at the emission: normalised, or seconds when the emitter lasts forever.
    float Life = 0;
};

/// One particle to create at the end of the current step.
struct CPSSpawnRequest
{
    CPSEmitterSnapshot Emitter;
    /// In the emitter's matrix mode.
    CVector SpawnPos = CVector::Null;
    CVector Speed = CVector::Null;
    PSMatrixMode SpeedMatrixMode = PSSystemBasis;
    /// Integration time from the emission to the end of the current step.
    float TimeSinceEmission = 0;
};

/// The particles queued for one process in the current step.
struct CPSSpawnList
{
    std::vector<CPSSpawnRequest> Requests;
    /// Used while the system does not grow its arrays.
    uint32 MaxNumSpawns = 0;
};

/// The nearest collision of one particle in the current step.
struct CPSCollisionRecord
{
    CPSCollisionRecord *Next = nullptr;
    /// From the start position to the collision point; -1 without a collision.
    float Distance = -1;
    CVector NewPosition = CVector::Null;
    /// Once the collision is applied, the speed before it.
    CVector NewSpeed = CVector::Null;
    const CPSZone *Zone = nullptr;
    /// Record k is always that of particle k.
    uint32 Index = 0;

    /// Keeps the nearer of the two collisions; the first one links the record into the hit list.
    void update(const CPSCollisionRecord &other);
};

/// All the particles of one kind of a system: their positions, speeds, inverse masses and ages, and the objects
/// bound to them (particle kinds, emitters, forces, zones, sounds, lights), whose per-particle arrays follow the
/// located's. A located holds at most 65535 particles.
class CPSLocated : public CParticleSystemProcess
{
public:
    /// The start state of a particle in closed-form motion.
    struct CParametricInfo
    {
        CVector StartPos = CVector::Null;
        CVector StartSpeed = CVector::Null;
        /// A system date, in seconds.
        float StartDate = 0;
    };

    /// Statics of the step: the collision record of each particle of the located being moved, and the head of the
    /// records hit in this step.
    static std::vector<CPSCollisionRecord> _Collisions;
    static CPSCollisionRecord *_FirstCollision;

    KVMISC_CLASS_NAME(CPSLocated)

    CPSLocated();
    /// Tells the observers, and deletes the bound objects and the schemes.
    ~CPSLocated() override;

    /// Version 7.
    void serial(IStream &stream) override;

    // The process

    void step(PSPass pass) override;
    bool computeBBox(KVMISC::CAxisBox &box) override;
    void releaseRefTo(const CParticleSystemProcess *process) override;
    void releaseAllRef() override;
    void setMatrixMode(PSMatrixMode mode) override;
    bool hasParticles() const override;
    bool hasEmitters() const override;
    uint32 getNumWantedTris() const override;
    bool isParametricMotionEnabled() const override { return _ParametricMotion; }
    void performParametricMotion(float date) override;
    void systemDateChanged() override;
    bool isLocated() const override { return true; }
    /// The bound objects that use the user matrix, and 1 more in PSUserBasis.
    uint32 getUserMatrixUsers() const override;
    void collectTextures(TPSTextureList &textures, IDriver &driver) override;
    void setDepthBias(float bias) override;
    void showSceneModels(bool show) override;

    // Capacity and arrays

    uint32 getSize() const { return _Size; }
    uint32 getMaxSize() const { return _MaxSize; }
    /// Below 65536. Deletes the particles beyond the new size first.
    void resize(uint32 newSize);
    const CPSAttrib<CVector> &getPos() const { return _Pos; }
    CPSAttrib<CVector> &getPos() { return _Pos; }
    /// Puts particle `index` at `position`, as a tool moves it. A particle that moves in closed form has its curve
    /// moved by as much, so that the next step finds it there.
    void setParticlePos(uint32 index, const CVector &position);
    const CPSAttrib<CVector> &getSpeed() const { return _Speed; }
    CPSAttrib<CVector> &getSpeed() { return _Speed; }
    const CPSAttrib<float> &getInvMass() const { return _InvMass; }
    CPSAttrib<float> &getInvMass() { return _InvMass; }
    /// Normalised ages, or seconds when the located lasts forever.
    const CPSAttrib<float> &getTime() const { return _Time; }
    CPSAttrib<float> &getTime() { return _Time; }
    const CPSAttrib<float> &getTimeIncrement() const { return _TimeIncrement; }
    CPSAttrib<float> &getTimeIncrement() { return _TimeIncrement; }
    const CPSAttrib<CParametricInfo> &getParametricInfos() const { return _ParametricInfos; }
    /// Null without collision information.
    CPSAttrib<CVector> *getCollisionNextPos() { return _CollisionNextPos.get(); }

    // Life and mass

    /// Seconds. Ends the lasting forever and drops the life scheme. A life below 0, not a number, or too short to have
    /// a finite inverse, is taken as 0.
    void setInitialLife(float lifeTime);
    float getInitialLife() const { return _InitialLife; }
    /// Owned; a scheme without memory. Ends the lasting forever, and the ages counted until then start again at 0.
    void setLifeScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getLifeScheme() const { return _LifeScheme.get(); }
    /// Greater than 0.
    void setInitialMass(float mass);
    float getInitialMass() const { return _InitialMass; }
    /// A mass that the scheme gives at 0 or below, or not a number, is replaced by the initial mass.
    void setMassScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getMassScheme() const { return _MassScheme.get(); }
    /// False, with a warning, when that would make a system flagged with the bypass endless.
    bool setLastForever();
    bool getLastForever() const { return _LastForever; }
    /// -1 when the located lasts forever.
    float getMaxLife() const;
    /// 0, after a failed assertion, for a particle that is not there.
    float getAgeInSeconds(uint32 elementIndex) const
    {
        kvassert(elementIndex < _Size);
        if (elementIndex >= _Size)
            return 0;
        if (_LastForever)
            return _Time[elementIndex];
        return agesByIncrement() ? _Time[elementIndex] / _TimeIncrement[elementIndex]
                                 : _Time[elementIndex] * _InitialLife;
    }

    void setLODDegradation(bool on) { _LODDegradation = on; }
    bool hasLODDegradation() const { return _LODDegradation; }
    /// The emitters registered under `id` emit from every particle at their next spawn computation when a particle
    /// of this located dies.
    void enableTriggerOnDeath(bool on) { _DeathTrigger = on; }
    bool isTriggerOnDeathEnabled() const { return _DeathTrigger; }
    void setTriggerEmitterID(uint32 id) { _DeathTriggerId = id; }
    uint32 getTriggerEmitterID() const { return _DeathTriggerId; }

    void setName(const std::string &name) { _Name = name; }
    const std::string &getName() const { return _Name; }

    // Bound objects

    /// Takes ownership. False, and the caller keeps the object, when that would make a system flagged with the
    /// bypass endless, or when the object is an emitter that closes a loop of emissions. An object that another
    /// located holds is an error, and stays where it is.
    bool bind(CPSLocatedBindable *bindable);
    /// The caller owns the object again.
    std::unique_ptr<CPSLocatedBindable> unbind(uint32 index);
    void remove(const CPSLocatedBindable *bindable);
    uint32 getNbBoundObjects() const { return uint32(_LocatedBoundCont.size()); }
    CPSLocatedBindable *getBoundObject(uint32 index) { return _LocatedBoundCont[index].get(); }
    const CPSLocatedBindable *getBoundObject(uint32 index) const { return _LocatedBoundCont[index].get(); }
    uint32 getIndexOf(const CPSLocatedBindable *bindable) const;
    bool isBound(const CPSLocatedBindable *bindable) const;

    /// Whether every located that this located's objects reach, and every located whose objects reach this one, lies
    /// in `system` or in none: what holds for a located that `system` may take.
    bool linksStayWithin(const CParticleSystem *system) const;

    /// The objects of this system that act on this located, told when it goes.
    void registerDtorObserver(CPSLocatedBindable *observer);
    void unregisterDtorObserver(CPSLocatedBindable *observer);
    uint32 getNbDtorObservers() const { return uint32(_DtorObserversVect.size()); }
    CPSLocatedBindable *getDtorObserver(uint32 index) const { return _DtorObserversVect[index]; }

    // Particles

    /// The index of the new particle, or -1 when the located is full.
    sint32 newElement(const CPSSpawnRequest &request, bool doEmitOnce, float ellapsedTime);
    /// A particle created at once, from a particle of `emitterLocated` or from outside (null).
    sint32 newElement(const CVector &pos, const CVector &speed, CPSLocated *emitterLocated, uint32 indexInEmitter,
                      PSMatrixMode speedCoordSystem, bool doEmitOnce = false);
    /// Queues a particle for the end of the current step; inside the simulation loop only.
    void postNewElement(const CVector &pos, const CVector &speed, CPSLocated &emitterLocated, uint32 indexInEmitter,
                        PSMatrixMode speedCoordSystem, float timeSinceEmission);
    /// The life that particle `index` had `timeSinceEmission` seconds before the end of the step, as a share of its
    /// life (or its age, while it lasts forever); nothing when it had already come to its end then, and what it
    /// emitted at that instant is dropped.
    std::optional<float> getLifeBefore(uint32 index, float timeSinceEmission) const;
    /// Whether `pos`, and every point within `reach` of it, lies beyond the point where particle `index` collided in
    /// this step: nothing is emitted there.
    bool isBeyondCollision(uint32 index, const CVector &pos, float reach = 0) const;
    /// Inside the step: how many more particles postNewElement queues for this located; it drops the others.
    uint32 getSpawnRoom() const;
    void deleteElement(uint32 index);
    /// The particle dies `timeUntilNextSimStep` seconds before the end of the step.
    void deleteElement(uint32 index, float timeUntilNextSimStep);
    /// From the located's own arrays only.
    void deleteElementBase(uint32 index);

    // The step, in the order that the system calls them

    /// Lists a particle of the located being stepped for death at the end of the step; once only.
    static void insertToRemovalList(uint32 index)
    {
        auto &positions = CParticleSystem::_ParticleRemoveListIndex;
        if (positions.size() <= index)
            positions.resize(index + 1, -1);
        if (positions[index] != -1)
            return;
        positions[index] = sint32(CParticleSystem::_ParticleToRemove.size());
        CParticleSystem::_ParticleToRemove.push_back(index);
    }

    void doLODDegradation();
    void updateLife();
    void computeSpawns(uint32 firstInstanceIndex, bool includeEmitOnce);
    void removeOldParticles();
    void createNewParticles();

    // Motion, collisions and bases

    /// The identity for a bad mode.
    const CMatrix &getLocalToWorldMatrix() const;
    const CMatrix &getWorldToLocalMatrix() const;
    /// Takes coordinates of `sourceMode` into `targetMode`.
    static const CMatrix &getConversionMatrix(const CParticleSystem &system, PSMatrixMode targetMode,
                                              PSMatrixMode sourceMode);
    /// Takes coordinates of `source`'s particles into `target`'s basis; both of one system.
    static const CMatrix &getConversionMatrix(const CPSLocated *target, const CPSLocated *source);
    IDriver *getDriver() const;
    void setupDriverModelMatrix();
    CScene *getScene();
    void getLODVect(CVector &v, float &offset, PSMatrixMode matrixMode) const;
    /// The value, not a reference: the system clamps its parameters.
    float getUserParam(uint32 index) const;

    /// The viewer's axes in this located's basis.
    CVector computeViewI() const;
    CVector computeViewJ() const;
    CVector computeViewK() const;
    CVector computeViewIFlat() const;
    CVector computeViewKVertical() const;

    /// The particles drawn by every located since the process started.
    static void addDrawnParticleCount(uint32 count) { _NumDrawnParticles += count; }
    static uint64 getDrawnParticleCount() { return _NumDrawnParticles; }

    void computeMotion();
    void computeNewParticleMotion(uint32 firstNewIndex);
    void resetCollisions(uint32 count);
    void computeCollisions(uint32 firstInstanceIndex, const CVector *posBefore, const CVector *posAfter);
    void updateCollisions();
    bool hasCollisionInfo() const { return _CollisionNextPos != nullptr; }
    /// Counts one more zone that needs the next positions, made when the first comes. For a zone read from
    /// `readFrom`, their room is set aside only as far as the stream lets its records unfold to.
    void queryCollisionInfo(IStream *readFrom = nullptr);
    void releaseCollisionInfo();
    /// Integration time between the particle's collision and the end of the step.
    float timeAfterCollision(uint32 index, float ageInSeconds) const;
    /// The particle at `from` moved to `to`: its collision goes with it, so that its removal is told of its own.
    static void moveCollisionRecord(uint32 from, uint32 to);
    /// Every record below `count` without a collision, and the hit list empty.
    void clearCollisionRecords(uint32 count);

    void registerIntegrableForce(CPSForce *force);
    void unregisterIntegrableForce(CPSForce *force);
    void addNonIntegrableForceRef();
    void releaseNonIntegrableForceRef();
    void integrableForceBasisChanged(PSMatrixMode forceOwnerMode);
    void computeForces();

    bool supportParametricMotion() const;
    void enableParametricMotion(bool enable);
    void allocateParametricInfos();
    void releaseParametricInfos();
    /// `numStep` positions of one particle from `startDate`, `deltaT` apart, `posStride` bytes apart.
    void integrateSingle(float startDate, float deltaT, uint32 numStep, uint32 indexInLocated, CVector *destPos,
                         uint32 posStride) const;
    static uint32 countStepsBeforeBirth(float startDate, float deltaT, float birthDate, uint32 numStep);
    /// Writes `startPos` for the dates before the birth; advances the date, the count and the destination.
    static CVector *FillBufUsingSubdiv(const CVector &startPos, float birthDate, float &startDate, float deltaT,
                                       uint32 &numStep, CVector *destPos, uint32 stride);

    // Checks

    void checkIntegrity() const;
    void checkLife() const;

protected:
    void ownerSystemChanging() override;
    void ownerSystemChanged() override;

private:
    friend class CParticleSystem;

    static inline uint64 _NumDrawnParticles = 0;

    /// Moves the start of every particle's curve by `offset` seconds of system date.
    void shiftParametricStartDates(float offset);
    void readBoundObjects(IStream &stream, uint32 version);
    void checkReadArrays(const IStream &stream) const;
    bool isDtorObserver(const CPSLocatedBindable *observer) const;
    void repairRemovalList(uint32 deletedIndex);
    /// Puts a particle that outlived its life back where it died. False when it dies without a time.
    bool prepareRemoval(uint32 index, float &timeUntilNextSimStep);
    /// Whether a life, from the located or a scheme, is over as soon as it starts, as a life of 0 is: below 0, not a
    /// number, or too short to have a finite inverse, by which the ages of its particles would be no number.
    static bool givesNoLife(float lifeTime) { return !(lifeTime > 0) || std::isinf(1.f / lifeTime); }
    /// Whether the particles age by the increment that each stored at its birth: those of a life scheme, and those of
    /// no life, whose age a life of 0 seconds cannot measure.
    bool agesByIncrement() const { return _LifeScheme || _InitialLife == 0; }
    /// False when the located cannot grow.
    bool growForNewElement();
    CVector convertSpawnPosition(const CPSSpawnRequest &request) const;
    /// What a new particle's emitters are told: the phase already spent, and the emission at birth.
    void startBoundEmitters(uint32 index, const CPSSpawnRequest &request, bool doEmitOnce, float ellapsedTime);
    void triggerDeathEmitters();
    /// Ages may exceed the system date until then, so every particle is tested for death.
    void testEveryLifeUntil(float date) { _TestEveryLifeUntil = date; }

    uint32 _Size = 0;
    uint32 _MaxSize = 1;
    uint32 _CollisionInfoNbRef = 0;
    std::unique_ptr<CPSAttrib<CVector>> _CollisionNextPos;
    float _InitialLife = 1;
    std::unique_ptr<CPSAttribMaker<float>> _LifeScheme;
    float _InitialMass = 1;
    std::unique_ptr<CPSAttribMaker<float>> _MassScheme;
    bool _LODDegradation = false;
    bool _ParametricMotion = false;
    bool _DeathTrigger = false;
    bool _LastForever = true;
    /// "NONE".
    uint32 _DeathTriggerId = 0x4E4F4E45;
    uint32 _NonIntegrableForceNbRefs = 0;
    uint16 _ForeignBasisForceCount = 0;
    std::string _Name;
    /// Ascending by step priority.
    std::vector<std::unique_ptr<CPSLocatedBindable>> _LocatedBoundCont;
    CPSAttrib<float> _InvMass;
    CPSAttrib<CVector> _Pos;
    CPSAttrib<CVector> _Speed;
    CPSAttrib<float> _Time;
    CPSAttrib<float> _TimeIncrement;
    CPSAttrib<CParametricInfo> _ParametricInfos;
    /// Borrowed.
    std::vector<CPSLocatedBindable *> _DtorObserversVect;
    /// Borrowed.
    std::vector<CPSForce *> _IntegrableForces;
    float _TestEveryLifeUntil = -1;
    /// The particle whose death is being told with its time until the end of the step, already put back where and
    /// when it died, or -1: what it emits as it dies comes at that age, not that long before it.
    sint32 _PutBackIndex = -1;
    /// Set while the particles that the located makes or removes at once emit, at birth or at death: only a loop of
    /// emissions, which a system refuses but a located outside one may hold, brings a particle back into it then.
    bool _EmittingAtOnce = false;
    /// The mode that setMatrixMode gives the located while its bound objects hear of the change, else
    /// PSMatrixModeCount: a force that it owns and that acts on it reports the new mode while the old one is still
    /// held.
    PSMatrixMode _IncomingMatrixMode = PSMatrixModeCount;
};

} // namespace KV3D
