/*
 * Answers questions about the graph that emitters form between locateds, then runs the emitters of
 * one located as its particles are stepped, born and lost. The graph queries read the process list
 * without changing it: one orders processes so that a feeder comes before what it feeds, one looks
 * for loops, and two judge whether and when the system ends. The finite-duration test relies on
 * the loop test, since a loop of emissions has no end. On the located's side, the step, a
 * particle's creation and the death trigger are separate entry points, and the system date decides
 * which of the first two fires emitters of the `once` type.
 */
#include "wyx/3d/particle/behaviour/ps_emitter.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace KV3D
{
namespace
{

/// Calls `visit` on every emitter bound to a located of the processes, until it answers true.
template <class Processes, class Visit>
bool anyEmitter(const Processes &processes, Visit visit)
{
    // The walk follows process order, then binding order, so the first emitter accepted is the
    // same from one call to the next. A visitor that answers false throughout sees every emitter,
    // which is how the in-degrees are counted below.
    for (const auto &process : processes)
    {
        if (!process->isLocated())
            continue;
        const auto &located = static_cast<const CPSLocated &>(*process);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable *bindable = located.getBoundObject(k);
            if (bindable->getBindableKind() == PSKindEmitter && visit(static_cast<const CPSEmitter &>(*bindable)))
                return true;
        }
    }
    return false;
}

/// The strongly connected parts of the graph of emissions reachable from the processes, a located pointing to each
/// located that one of its emitters emits: two locateds lie in one part when each leads to the other.
class CEmissionParts
{
public:
    // All the work is done here. Once it returns, `_Stack` is empty again and each located reached
    // has its final `Part`, so later questions are plain lookups.
    template <class Processes>
    explicit CEmissionParts(const Processes &processes)
    {
        for (const auto &process : processes)
        {
            if (process->isLocated())
                visit(static_cast<const CPSLocated &>(*process));
        }
    }

    /// Whether the emission from `owner` into `emitted` comes back to `owner`.
    bool closesLoop(const CPSLocated &owner, const CPSLocated &emitted) const
    {
        // A located that emits into itself is a loop by itself and needs no lookup. Otherwise both
        // must have been reached by the walk, because `at` throws for an unknown key.
        return &owner == &emitted || _Nodes.at(&owner).Part == _Nodes.at(&emitted).Part;
    }

private:
    // `Order` is the rank at which the walk met the located, and `LowLink` the lowest rank it is
    // known to lead back to. For A to B to C to A the ranks are 0, 1 and 2; C sees A on the stack
    // and takes 0, which passes up to B and A, so all three end in one part.
    struct CNode
    {
        uint32 Order = 0;
        uint32 LowLink = 0;
        uint32 Part = 0;
        bool OnStack = false;
    };
    /// A located being walked and the next of its bound objects to follow.
    struct CStep
    {
        const CPSLocated *Located;
        uint32 NextBound;
    };

    // Null stands both for a bindable that is not an emitter and for an emitter with nothing to
    // emit; the walk skips the two alike.
    static const CPSLocated *emittedBy(const CPSLocated &located, uint32 bound)
    {
        const CPSLocatedBindable *bindable = located.getBoundObject(bound);
        if (bindable->getBindableKind() != PSKindEmitter)
            return nullptr;
        return static_cast<const CPSEmitter &>(*bindable).getEmittedType();
    }

    // Must run once for each located, since a second call would give it a new rank. `walk` holds
    // just the path being followed, while `_Stack` keeps a located until its whole part is known,
    // which can be long after it has left `walk`.
    void enter(const CPSLocated &located, std::vector<CStep> &walk)
    {
        CNode &node = _Nodes[&located];
        node.Order = node.LowLink = _NextOrder++;
        node.OnStack = true;
        _Stack.push_back(&located);
        walk.push_back({&located, 0});
    }

    /// Tarjan's walk, without recursion: a long chain of emissions costs no stack.
    void visit(const CPSLocated &root)
    {
        // An earlier root already led here, so its part is settled.
        if (_Nodes.count(&root))
            return;
        std::vector<CStep> walk;
        enter(root, walk);
        while (!walk.empty())
        {
            // This reference dies when `enter` grows `walk`, so `NextBound` is advanced before
            // that call and `step` is not used after it. `located` refers to the object itself and
            // stays valid.
            CStep &step = walk.back();
            const CPSLocated &located = *step.Located;
            if (step.NextBound < located.getNbBoundObjects())
            {
                const CPSLocated *next = emittedBy(located, step.NextBound++);
                if (!next)
                    continue;
                // Three cases: an unknown located is walked next, one still on the stack is a way
                // back and lowers the rank, and one already off the stack belongs to a closed part
                // that cannot lead back here, so it is ignored.
                if (const auto found = _Nodes.find(next); found == _Nodes.end())
                    enter(*next, walk);
                else if (found->second.OnStack)
                {
                    CNode &node = _Nodes.at(&located);
                    node.LowLink = std::min(node.LowLink, found->second.Order);
                }
                continue;
            }
            const CNode &node = _Nodes.at(&located);
            // Nothing below leads to an earlier rank, so this located is the first met of its
            // part, and the part is everything above it on `_Stack`, itself included. A located on
            // no loop comes off alone and gets a part of its own.
            if (node.LowLink == node.Order)
            {
                const CPSLocated *member = nullptr;
                do
                {
                    member = _Stack.back();
                    _Stack.pop_back();
                    CNode &inPart = _Nodes.at(member);
                    inPart.OnStack = false;
                    inPart.Part = _NextPart;
                } while (member != &located);
                ++_NextPart;
            }
            const uint32 lowLink = node.LowLink;
            walk.pop_back();
            // What the child can reach, its parent can reach too. If the child has just closed its
            // own part, its rank is higher than the parent's and the minimum changes nothing.
            if (!walk.empty())
            {
                CNode &parent = _Nodes.at(walk.back().Located);
                parent.LowLink = std::min(parent.LowLink, lowLink);
            }
        }
    }

    // Keyed by address, so the result holds only while the locateds live and their emissions stay
    // as they were.
    std::unordered_map<const CPSLocated *, CNode> _Nodes;
    std::vector<const CPSLocated *> _Stack;
    uint32 _NextOrder = 0;
    uint32 _NextPart = 0;
};

/// The start date of what `emitter`, bound to `parent` whose particles start at `date`, emits.
float childStartDate(const CPSEmitter &emitter, const CPSLocated &parent, float date)
{
    // A mortal parent can still emit up to its death, so the latest start is taken: a parent
    // starting at 2 with a maximum life of 3 gives 5.
    if (!parent.getLastForever())
        return date + parent.getMaxLife();
    if (emitter.getEmissionType() != CPSEmitter::regular)
        return date;
    // A count of 0 leaves no last emission to compute, so just the delay is added.
    if (emitter.getMaxEmissionCount() == 0)
        return emitter.getStartDelay() + date;
    // With a scheme the period varies, and its largest value gives the latest date. A delay of
    // 0.5, a date of 1, a period of 0.2 and a count of 10 give 3.5.
    const float period =
        emitter.getEmitPeriodScheme() ? emitter.getEmitPeriodScheme()->getMaxValue() : emitter.getEmitPeriod();
    return emitter.getStartDelay() + date + period * float(emitter.getMaxEmissionCount());
}

} // namespace

// A topological sort: a process is output once all the emitters feeding it have been accounted
// for. Processes on a loop, or fed from one, never come down to zero and are left out, so `order`
// can be shorter than the process list.
void CParticleSystem::getSortingByEmitterPrecedence(std::vector<uint32> &order) const
{
    const uint32 count = uint32(_ProcessVect.size());
    // A located outside the system keeps whatever index it had, which may name a process of this one.
    const auto fedProcess = [this, count](const CPSEmitter &emitter) -> std::optional<uint32>
    {
        const CPSLocated *target = emitter.getEmittedType();
        if (!target || target->getOwner() != this || target->getIndex() >= count)
            return std::nullopt;
        return target->getIndex();
    };
    // Counts emitters, not feeding locateds: two emitters of one located that feed the same target
    // add 2, and the main loop takes them off one by one.
    std::vector<uint32> inDegree(count, 0);
    anyEmitter(_ProcessVect,
               [&](const CPSEmitter &emitter)
               {
                   if (const std::optional<uint32> fed = fedProcess(emitter))
                       ++inDegree[*fed];
                   return false;
               });

    // One list for each in-degree; a process enters at the front of its list.
    const uint32 largest = count ? *std::max_element(inDegree.begin(), inDegree.end()) : 0;
    // There is at least one list even without processes, so `buckets[0]` exists in any case.
    std::vector<std::list<uint32>> buckets(largest + 1);
    std::vector<std::list<uint32>::iterator> places(count);
    // Entering at the front reverses the indices: three processes without links come out as 2, 1,
    // 0.
    for (uint32 k = 0; k < count; ++k)
    {
        buckets[inDegree[k]].push_front(k);
        places[k] = buckets[inDegree[k]].begin();
    }

    order.clear();
    order.reserve(count);
    while (count != 0 && !buckets[0].empty())
    {
        const uint32 index = buckets[0].front();
        buckets[0].pop_front();
        order.push_back(index);
        // A process that is not a located still takes its place in the order, but feeds nothing.
        if (!_ProcessVect[index]->isLocated())
            continue;
        const auto &located = static_cast<const CPSLocated &>(*_ProcessVect[index]);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable *bindable = located.getBoundObject(k);
            if (bindable->getBindableKind() != PSKindEmitter)
                continue;
            const std::optional<uint32> fedIndex = fedProcess(static_cast<const CPSEmitter &>(*bindable));
            if (!fedIndex)
                continue;
            const uint32 fed = *fedIndex;
            const uint32 degree = inDegree[fed];
            // Both passes count the same emitters, so zero is not expected here. The test below
            // keeps `degree - 1` from wrapping round to a huge index.
            kvassert(degree != 0);
            if (degree == 0)
                continue;
            // Splicing moves the list node itself, so `places[fed]` stays valid and the move takes
            // constant time. With process 0 feeding process 1, output of 0 moves 1 from list 1 to
            // list 0, and the order becomes 0, 1.
            buckets[degree - 1].splice(buckets[degree - 1].begin(), buckets[degree], places[fed]);
            inDegree[fed] = degree - 1;
        }
    }
}

// `culprit` may be null, and is written only when a loop is found.
bool CParticleSystem::hasEmissionLoop(CPSLocatedBindable **culprit) const
{
    // The first emitter whose loop check holds, found in one walk of the graph rather than one walk for each emitter,
    // so that a system read from a file costs time in step with its size.
    const CEmissionParts parts(_ProcessVect);
    const CPSEmitter *found = nullptr;
    anyEmitter(_ProcessVect,
               [&found, &parts](const CPSEmitter &emitter)
               {
                   const CPSLocated *emitted = emitter.getEmittedType();
                   if (emitted && parts.closesLoop(*emitter.getOwner(), *emitted))
                       found = &emitter;
                   return found != nullptr;
               });
    if (found && culprit)
        *culprit = const_cast<CPSEmitter *>(found);
    return found != nullptr;
}

// True when no loop exists and no immortal located holds a particle kind or an emitter that emits
// forever. On false, `culprit`, if given, receives the bindable responsible.
bool CParticleSystem::hasFiniteDuration(CPSLocatedBindable **culprit) const
{
    if (hasEmissionLoop(culprit))
        return false;
    for (const auto &process : _ProcessVect)
    {
        if (!process->isLocated())
            continue;
        const auto &located = static_cast<const CPSLocated &>(*process);
        // Mortal particles end by themselves, and with loops excluded above they cannot be renewed
        // without end.
        if (!located.getLastForever())
            continue;
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable *bindable = located.getBoundObject(k);
            const bool endless = bindable->getBindableKind() == PSKindParticle ||
                                 (bindable->getBindableKind() == PSKindEmitter &&
                                  static_cast<const CPSEmitter &>(*bindable).testEmitForever());
            if (endless)
            {
                if (culprit)
                    *culprit = const_cast<CPSLocatedBindable *>(bindable);
                return false;
            }
        }
    }
    return true;
}

// Estimates how long the system lasts from the particles it holds now, or gives -1 if an immortal
// located that is not empty has a particle kind bound. Start dates are carried from each parent to
// what it emits: a located of life 2 feeding one of life 3 starts it at 2 and ends at 5.
float CParticleSystem::computeDuration() const
{
    float longest = 0;
    std::vector<std::pair<float, const CPSLocated *>> pending;
    std::vector<const CPSLocated *> visited;

    for (const auto &process : _ProcessVect)
    {
        if (!process->isLocated())
            continue;
        const auto &located = static_cast<const CPSLocated &>(*process);
        // The size test leaves out empty locateds, which matter only if the walk below reaches
        // them through an emitter.
        for (uint32 k = 0; k < located.getNbBoundObjects() && located.getSize() > 0; ++k)
        {
            const uint32 kind = located.getBoundObject(k)->getBindableKind();
            if (kind == PSKindParticle)
            {
                if (located.getLastForever())
                    return -1;
                longest = std::max(longest, located.getMaxLife());
            }
            else if (kind == PSKindEmitter && std::find(visited.begin(), visited.end(), &located) == visited.end())
            {
                // Here `visited` merely keeps a located with several emitters from being queued
                // twice; it is emptied before the walk, which uses it anew.
                visited.push_back(&located);
                pending.emplace_back(0.f, &located);
            }
        }
    }

    visited.clear();
    while (!pending.empty())
    {
        // The pair is copied, because the entry is popped at once and `pending` may reallocate as
        // children are added.
        auto [date, parent] = pending.back();
        pending.pop_back();
        visited.push_back(parent);
        bool childFound = false;
        for (uint32 k = 0; k < parent->getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable *bindable = parent->getBoundObject(k);
            if (bindable->getBindableKind() != PSKindEmitter)
                continue;
            const auto &emitter = static_cast<const CPSEmitter &>(*bindable);
            const CPSLocated *child = emitter.getEmittedType();
            // Skipping locateds already walked is what makes the walk end when emissions form a
            // loop.
            if (!child || std::find(visited.begin(), visited.end(), child) != visited.end())
                continue;
            childFound = true;
            pending.emplace_back(childStartDate(emitter, *parent, date), child);
        }
        // The end of a chain: its own particles still have to live out their time after the start
        // date.
        if (!childFound)
        {
            if (!parent->getLastForever())
                date += parent->getMaxLife();
            longest = std::max(longest, date);
        }
    }
    return longest;
}

void CParticleSystem::dumpHierarchy()
{
    for (const auto &process : _ProcessVect)
    {
        if (!process->isLocated())
            continue;
        const auto &located = static_cast<const CPSLocated &>(*process);
        kvinfo("Located k : %s @%p", located.getName().c_str(), static_cast<const void *>(&located));
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            const auto *emitter = dynamic_cast<const CPSEmitter *>(located.getBoundObject(k));
            if (!emitter)
                continue;
            const CPSLocated *target = emitter->getEmittedType();
            // The address is printed with the name so that targets sharing a name can be told
            // apart; an emitter without a target shows "none".
            kvinfo("    emitter %s : emit %s @%p", emitter->getName().c_str(),
                   target ? target->getName().c_str() : "none", static_cast<const void *>(target));
        }
    }
}

// The located's side

void CPSLocated::computeSpawns(uint32 firstInstanceIndex, bool includeEmitOnce)
{
    kvassert(CParticleSystem::InsideSimLoop);
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (bindable->getBindableKind() != PSKindEmitter || !bindable->isActive())
            continue;
        auto &emitter = static_cast<CPSEmitter &>(*bindable);
        // Done for every active emitter whatever its type, and before the type is looked at.
        emitter.updateEmitTrigger();
        switch (emitter.getEmissionType())
        {
        case CPSEmitter::regular:
            emitter.computeSpawns(firstInstanceIndex);
            break;
        case CPSEmitter::once:
            kvassert(_Owner);
            // Such emitters fire in the step at system date 0, or later when the caller asks for
            // it.
            if (_Owner && (_Owner->getSystemDate() == 0 || includeEmitOnce))
                emitter.doEmitOnce(firstInstanceIndex);
            break;
        default:
            break;
        }
    }
}

void CPSLocated::startBoundEmitters(uint32 index, const CPSSpawnRequest &request, bool doEmitOnce, float ellapsedTime)
{
    // The part of the step counted against the phase: with 0.1 elapsed and 0.04 since the
    // emission, 0.06 is taken off. The floor at 0 keeps a longer `TimeSinceEmission` from adding
    // to the phase instead.
    const float spent = std::max(ellapsedTime - request.TimeSinceEmission, 0.f);
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (bindable->getBindableKind() != PSKindEmitter)
            continue;
        CPSAttrib<float> &phases = static_cast<CPSEmitter &>(*bindable).getPhases();
        // The phase array may not reach this index, so the size is checked before the write.
        if (index < phases.getSize())
            phases[index] -= spent;
    }
    if (!doEmitOnce || CPSEmitter::BypassImmediateEmission)
        return;
    // The first step of the system makes every particle that it finds emit once: one that emitted at its creation
    // would emit twice.
    if (_Owner && _Owner->getSystemDate() == 0)
        return;
    // The previous value is kept and put back, so that a nested call does not clear the flag while
    // an outer one is still emitting.
    const bool wasEmitting = std::exchange(_EmittingAtOnce, true);
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (bindable->getBindableKind() != PSKindEmitter)
            continue;
        auto &emitter = static_cast<CPSEmitter &>(*bindable);
        // The new particle stands at `index`, though the size does not count it yet. An emitter switched off spawns
        // here no more than it does in the step.
        if (emitter.getEmissionType() == CPSEmitter::once && emitter.isActive())
            emitter.singleEmit(index, 1);
    }
    _EmittingAtOnce = wasEmitting;
}

void CPSLocated::triggerDeathEmitters()
{
    kvassert(_Owner);
    if (!_Owner)
        return;
    // Several bindables can share one id, and not all need be emitters; the others are passed
    // over.
    const uint32 count = _Owner->getNumBindablesByExternID(_DeathTriggerId);
    for (uint32 k = 0; k < count; ++k)
    {
        CPSLocatedBindable *bindable = _Owner->getBindableByExternID(_DeathTriggerId, k);
        if (bindable && bindable->getBindableKind() == PSKindEmitter)
            static_cast<CPSEmitter *>(bindable)->setEmitTrigger();
    }
}

} // namespace KV3D
