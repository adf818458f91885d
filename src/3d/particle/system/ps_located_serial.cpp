#include "ps_reading.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace KV3D
{
namespace
{

/// A life or a mass: a flag, then the scheme or the constant.
void serialScheme(IStream &stream, std::unique_ptr<CPSAttribMaker<float>> &scheme, float &constant)
{
    bool hasScheme = scheme != nullptr;
    stream.serial(hasScheme);
    if (hasScheme)
    {
        stream.serialPolymorphicPtr(scheme);
        stream.checkData(scheme != nullptr, "a located's scheme is missing");
        stream.checkData(!scheme->hasMemory(), "a located's life or mass keeps one value for each particle");
    }
    else
        stream.serial(constant);
}

} // namespace

void CPSLocated::serial(IStream &stream)
{
    const bool reading = stream.isReading();
    const uint32 version = stream.serialClassVersion(7);
    CParticleSystemProcess::serial(stream);
    if (reading)
        stream.checkData(_MatrixMode >= PSSystemBasis && _MatrixMode < PSMatrixModeCount,
                         "a located's matrix mode is out of range");
    serialSkippableName(stream, _Name);
    stream.serial(_InvMass, _Pos, _Speed, _Time);
    if (reading)
        std::fill(_Time.begin(), _Time.end(), 0.f);
    stream.serial(_TimeIncrement, _Size, _MaxSize, _LastForever);
    if (reading)
    {
        checkReadArrays(stream);
        // An increment below 0 or not a number would leave its particle younger than its birth, or of no age, for
        // ever once the located ages by increments; an endless one would put it back to no place at its death. It is
        // read as that of a particle of no life, which ends at once. An increment of 0 is that of an endless life.
        for (float &increment : _TimeIncrement)
        {
            if (!(increment >= 0) || std::isinf(increment))
                increment = 10000000.f;
        }
    }

    if (version < 7)
    {
        kvassert(reading);
        uint64 oldCollisions = 0;
        stream.serial(oldCollisions);
        if (oldCollisions != 0)
        {
            CPSAttrib<CDummyCollision> dropped;
            stream.serial(dropped);
        }
    }

    uint32 collisionUsers = _CollisionInfoNbRef;
    stream.serial(collisionUsers);
    if (reading)
    {
        // Each zone asks again for the next positions as it is read, so the count always matches the zones that
        // will give it back: a stored count that disagreed would outlive them.
        _CollisionInfoNbRef = 0;
        _CollisionNextPos.reset();
        _LifeScheme.reset();
        _MassScheme.reset();
    }
    serialScheme(stream, _LifeScheme, _InitialLife);
    // As the setter takes it.
    if (reading && givesNoLife(_InitialLife))
        _InitialLife = 0;
    serialScheme(stream, _MassScheme, _InitialMass);
    kvassert(_InitialMass > 0);
    if (reading)
        stream.checkData(_InitialMass > 0, "a located's mass is not positive");

    if (version < 7)
    {
        uint32 ignored = 0;
        stream.serial(ignored);
    }
    if (reading)
        stream.serialContainer(_DtorObserversVect);
    else
    {
        std::vector<CPSLocatedBindable *> stored;
        std::copy_if(_DtorObserversVect.begin(), _DtorObserversVect.end(), std::back_inserter(stored),
                     [this](const CPSLocatedBindable *observer)
                     {
                         // An object bound to no located yet is no more in the system.
                         return observer->getOwner() ? linkIsStored(this, observer->getOwner()) : !_Owner;
                     });
        stream.serialContainer(stored);
    }
    if (version < 7)
    {
        uint32 count = 0;
        stream.serial(count);
        kvassertAs(count == 0, "size == 0");
        stream.checkData(count == 0, "a located of an old version holds a list that cannot be read");
        bool ignored = false;
        stream.serial(ignored);
    }
    readBoundObjects(stream, version);

    if (version > 1)
        stream.serial(_LODDegradation);
    if (version > 2)
    {
        bool parametric = _ParametricMotion;
        stream.serial(parametric);
        if (reading && parametric)
        {
            // The forces that act on the located and were read before this flag: a writer switches the motion off
            // when one of them forbids it.
            stream.checkData(supportParametricMotion(),
                             "a located moves along curves that a force acting on it forbids");
            _ParametricMotion = false;
            // The curves of the particles, which the record does not hold.
            _ParametricInfos.clear();
            _ParametricInfos.resizeAsGranted(stream, _MaxSize);
            allocateParametricInfos();
            _ParametricMotion = true;
        }
    }
    if (version > 3)
        stream.serial(_DeathTrigger, _DeathTriggerId);
}

void CPSLocated::readBoundObjects(IStream &stream, uint32)
{
    std::vector<CPSLocatedBindable *> bound;
    for (const auto &bindable : _LocatedBoundCont)
        bound.push_back(bindable.get());
    stream.serialContainer(bound);
    if (!stream.isReading())
        return;
    stream.checkData(std::find(bound.begin(), bound.end(), nullptr) == bound.end(),
                     "a located holds an empty place among its bound objects");
    // Plain pointers while reading: an object may be met before its turn in this list. The system's read checks
    // that each is bound once.
    for (auto &bindable : _LocatedBoundCont)
        static_cast<void>(bindable.release());
    _LocatedBoundCont.clear();
    for (CPSLocatedBindable *bindable : bound)
        _LocatedBoundCont.emplace_back(bindable);
}

void CPSLocated::checkReadArrays(const IStream &stream) const
{
    stream.checkData(_Size <= _MaxSize && _MaxSize < PSMaxArraySize, "a located holds more particles than it can");
    const bool consistent = _InvMass.getSize() == _Size && _Pos.getSize() == _Size && _Speed.getSize() == _Size &&
                            _Time.getSize() == _Size && _TimeIncrement.getSize() == _Size &&
                            _InvMass.getMaxSize() == _MaxSize && _Pos.getMaxSize() == _MaxSize &&
                            _Speed.getMaxSize() == _MaxSize && _Time.getMaxSize() == _MaxSize &&
                            _TimeIncrement.getMaxSize() == _MaxSize;
    stream.checkData(consistent, "a located's arrays do not hold its particles");
}

} // namespace KV3D
