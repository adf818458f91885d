#pragma once

#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"

#include <memory>
#include <string>
#include <utility>

namespace KV3D
{

/// Makes particles of another located, its emitted type, from every particle of its owner: regularly, once at
/// birth, once at death, at each bounce, or when a trigger fires. The emitter decides when and how many; its kind
/// (`emit`) decides where each new particle starts and how fast.
///
/// Counts and periods come from schemes or constants. Every conversion from a float count or a number of due
/// emissions to an integer saturates, and no emission spawns more particles than the emitted located can hold, so
/// absurd settings cost bounded work.
class CPSEmitter : public CPSLocatedBindable
{
public:
    enum EmissionType : sint32
    {
        regular = 0,
        onDeath = 1,
        once = 2,
        onBounce = 3,
        externEmit = 4,
        numEmissionType
    };

    /// Suppresses the emissions made outside the simulation loop: at a death through the untimed deleteElement,
    /// and at a birth asked to emit once. Set by no operation of the system.
    static bool BypassImmediateEmission;

    /// "regular", "onDeath", "once", "onBounce", "externEmit"; another value fails an assertion and gives "".
    static std::string toString(EmissionType type);

    CPSEmitter();
    /// Leaves the observers of the emitted located.
    ~CPSEmitter() override;

    /// Version 7, which holds the period, the delay and the limit of emissions whatever the emission type; older
    /// records hold them for `regular` emitters alone, and leave them as they were for the other types. Reading checks
    /// the emission type (0 to 4) and the direction basis (0 to 2), and throws EInvalidDataStream for another value.
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void getLinkedLocateds(std::vector<const CPSLocated *> &locateds) const override;

    uint32 getBindableKind() const override { return PSKindEmitter; }
    uint32 getStepPriority() const override { return PSEmitterPriority; }
    /// The tool pass draws the emitter.
    void step(PSPass pass) override;
    void notifyTargetRemoved(CPSLocated *located) override;
    void releaseRefTo(const CParticleSystemProcess *process) override;
    void releaseAllRef() override;
    /// True while the owner has particles.
    bool hasEmitters() const override;
    bool usesUserMatrix() const override;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    /// Inside the loop: an emission at death happens where the particle is, `timeUntilNextSimStep` before the end
    /// of the step.
    void deleteElement(uint32 index, float timeUntilNextSimStep) override;
    /// Outside the loop: an emission at death is made at once.
    void deleteElement(uint32 index) override;
    void resize(uint32 capacity) override;
    void notifyBounce(uint32 index, float timeAfterCollision) override;
    void setOwner(CPSLocated *located) override;

    // Configuration

    /// False, with the previous located kept, when that would make a system that must end last forever, or for a
    /// located of another system than the owner's.
    bool setEmittedType(CPSLocated *located);
    CPSLocated *getEmittedType() { return _EmittedType; }
    const CPSLocated *getEmittedType() const { return _EmittedType; }
    /// False, with the previous type kept, for a type out of range (an assertion fails too) or one that would make a
    /// system that must end last forever.
    bool setEmissionType(EmissionType type);
    EmissionType getEmissionType() const { return _EmissionType; }
    /// The emissions that each particle may make, regularly, on a bounce or when triggered; 0 is no limit. Restarts
    /// every particle's count.
    bool setMaxEmissionCount(uint8 count);
    uint8 getMaxEmissionCount() const { return _MaxEmissionCount; }

    /// Seconds. Drops the period scheme.
    void setEmitPeriod(float period);
    float getEmitPeriod() const { return _EmitPeriod; }
    /// Owned.
    void setEmitPeriodScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getEmitPeriodScheme() const { return _EmitPeriodScheme.get(); }
    void setParticlesPerEmission(uint32 count);
    uint32 getParticlesPerEmission() const { return _ParticlesPerEmission; }
    void setParticlesPerEmissionScheme(std::unique_ptr<CPSAttribMaker<uint32>> scheme);
    CPSAttribMaker<uint32> *getParticlesPerEmissionScheme() const { return _ParticlesPerEmissionScheme.get(); }
    /// Seconds before a particle's first regular emission.
    void setStartDelay(float delay);
    float getStartDelay() const { return _StartDelay; }

    void setSpeedInheritanceFactor(float factor) { _InheritedSpeedFactor = factor; }
    float getSpeedInheritanceFactor() const { return _InheritedSpeedFactor; }
    /// New speeds are expressed in a frame built around the emitting particle's speed.
    void setEmitInSpeedBasis(bool on);
    bool isEmitInSpeedBasis() const { return _EmitInSpeedBasis; }
    /// New speeds are expressed in the matrix mode set by setDirectionBasis.
    void enableDirectionBasis(bool on);
    bool isDirectionBasisEnabled() const { return _UseDirectionBasis; }
    /// A mode out of range fails an assertion and is not set.
    void setDirectionBasis(PSMatrixMode mode);
    PSMatrixMode getDirectionBasis() const { return _DirectionBasis; }
    /// Several back-dated emissions in one step, rather than one.
    void enableConsistenEmission(bool on) { _ConsistentEmission = on; }
    bool isConsistentEmissionEnabled() const { return _ConsistentEmission; }
    void setBypassAutoLOD(bool on) { _IgnoreAutoLOD = on; }
    bool getBypassAutoLOD() const { return _IgnoreAutoLOD; }

    /// The emissions that each particle made; meaningful while there is a limit.
    const CPSAttrib<uint8> &getEmissionCounts() const { return _EmissionCounts; }
    const CPSAttrib<float> &getPhases() const { return _Phase; }
    CPSAttrib<float> &getPhases() { return _Phase; }

    // Queries

    /// Whether this emitter alone makes its system last forever.
    bool testEmitForever() const;
    /// Whether the chain of emitted types from this emitter comes back to its owner.
    bool checkLoop() const;

    // Emission, called by the owner located

    /// Every particle emits once at the next spawn computation.
    void setEmitTrigger() { _EmitTrigger = true; }
    bool getEmitTrigger() const { return _EmitTrigger; }
    void updateEmitTrigger();
    /// Regular emission of the particles from `firstInstanceIndex` on.
    void computeSpawns(uint32 firstInstanceIndex);
    /// The emission of a `once` emitter for the particles from `firstInstanceIndex` on.
    void doEmitOnce(uint32 firstInstanceIndex);
    /// `quantity` emissions of particle `index`, made at once.
    void singleEmit(uint32 index, uint32 quantity);

    /// The position and speed of one new particle emitted by particle `index` of the owner from `srcPos`, in the
    /// owner's basis.
    virtual void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) = 0;
    /// How far from its source `emit` may place a particle of particle `index`: 0 for a kind that places it there.
    virtual float getPlacementReach(uint32 index) const;
    /// The tool display: a cross at every particle.
    virtual void showTool();

protected:
    /// The spawning core: `count` particles from particle `index`.
    void processEmit(uint32 index, uint32 count);
    void processEmitConsistent(const CVector &srcPos, uint32 index, uint32 count, float timeSinceEmission);
    void processEmitOutsideSimLoop(uint32 index, uint32 count);

    /// The particles of one emission of particle `index`.
    uint32 getParticlesPerEmissionOf(uint32 index) const;

private:
    /// How one new particle's position and speed are handed over.
    enum class THandOver
    {
        Queued,
        AtOnce
    };

    void spawn(const CVector &srcPos, uint32 index, uint32 count, float timeSinceEmission, THandOver handOver);
    /// Counts one emission of particle `index` against the limit; false when it has made all it may.
    bool countEmission(uint32 index);
    void removeElementData(uint32 index);
    /// One counter of 0 for each particle of the owner, with room for as many as it holds; while reading `stream`,
    /// that room is charged to what the stream lets its records unfold to.
    void resizeEmissionCounts(IStream *stream = nullptr);
    void updateUserMatrixRefCount(bool usedBefore);
    /// 1, unless the system's automatic level of detail applies to this emitter.
    float getEmitRatio() const;
    /// Whether particle `index` of the owner can emit: counted, or being created.
    bool standsInOwner(uint32 index) const;
    /// At most what the emitted located can hold.
    uint32 limitToEmittedSize(uint32 count) const;

    // Regular emission
    void processRegularEmission(uint32 firstInstanceIndex, float emitLOD);
    void processRegularEmissionConsistent(uint32 firstInstanceIndex, float emitLOD);
    /// Runs `emit(step, index, phase, period, counter)` for each instance from `firstInstanceIndex` on whose phase
    /// reached its period in this step, after its counter and phase were brought up to date; `counter` is null
    /// without a limit of emissions.
    template <class Emit>
    void forEachDueInstance(uint32 firstInstanceIndex, float emitLOD, Emit emit);
    /// The periods of a batch, into `periods`; returns where to read them.
    const float *makePeriods(uint32 first, uint32 count, float *periods) const;
    /// Of the latest `numEmissions` due emissions of particle `index`, as many as the emitted located holds, the run
    /// that the emitted located takes from a particle moving as the owner's does: the first, counted from the latest,
    /// and how many.
    std::pair<uint32, uint32> findOfferedEmissions(uint32 index, uint32 numEmissions, float deltaT,
                                                   float spacing) const;
    /// Where particle `index` was at emission `n`, counted from the latest, in a straight line.
    CVector emitterPositionAt(uint32 index, float deltaT, uint32 n, float spacing) const;
    /// The positions of emissions latest .. latest + count - 1 into EmitterPositions, the earliest first.
    void computeEmitterPositions(uint32 index, uint32 latest, uint32 count, float deltaT, float spacing);

    CPSLocated *_EmittedType = nullptr;
    CPSAttrib<float> _Phase;
    CPSAttrib<uint8> _EmissionCounts;
    float _InheritedSpeedFactor = 0;
    EmissionType _EmissionType = regular;
    float _EmitPeriod = 0.02f;
    std::unique_ptr<CPSAttribMaker<float>> _EmitPeriodScheme;
    uint32 _ParticlesPerEmission = 1;
    std::unique_ptr<CPSAttribMaker<uint32>> _ParticlesPerEmissionScheme;
    float _StartDelay = 0;
    uint8 _MaxEmissionCount = 0;
    bool _EmitInSpeedBasis = false;
    bool _ConsistentEmission = true;
    bool _IgnoreAutoLOD = false;
    bool _UseDirectionBasis = false;
    bool _EmitTrigger = false;
    PSMatrixMode _DirectionBasis = PSSystemBasis;
};

} // namespace KV3D
