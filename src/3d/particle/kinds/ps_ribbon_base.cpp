#include "wyx/3d/particle/kinds/ps_ribbon_base.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace KV3D
{

static_assert(sizeof(CVector) == 12, "trail points are written at a vertex stride");
static_assert(CPSRibbonBase::MaxRingSamples * sizeof(CVector) <= IStream::UnstoredBytesGranted,
              "the rings of one trail fit in what a stream grants");

namespace
{

constexpr float MinInterval = 0.00001f;

CVector &pointAt(CVector *dest, uint32 stride, uint32 k)
{
    return *reinterpret_cast<CVector *>(reinterpret_cast<uint8 *>(dest) + size_t{k} * stride);
}

CVector hermite(float lambda, const CVector &p0, const CVector &p1, const CVector &t0, const CVector &t1)
{
    const float l2 = lambda * lambda;
    const float l3 = l2 * lambda;
    return (2 * l3 - 3 * l2 + 1) * p0 + (3 * l2 - 2 * l3) * p1 + (l3 - 2 * l2 + lambda) * t0 + (l3 - l2) * t1;
}

/// A walk along one particle's ring of samples from the head towards the oldest, writing `Count` points. The
/// interval in hand runs from sample S0 to S1; T0 and T1 are the tangents there.
template <bool Hermite>
struct CRingWalk
{
    /// `ring` is the particle's sample in slot 0, and `slotStep` the distance from one slot to the next.
    CRingWalk(const CVector *ring, size_t slotStep, uint32 ringSize, uint32 head, CVector *dest, uint32 stride,
              uint32 count)
        : Ring(ring), SlotStep(slotStep), RingSize(ringSize), Head(head), S0(head), S1(next(S0)), S2(next(S1)),
          T0(at(S1) - at(S0)), T1(0.5f * (at(S2) - at(S0))), Dest(dest), Stride(stride), Count(count)
    {
    }

    uint32 next(uint32 slot) const { return slot + 1 == RingSize ? 0 : slot + 1; }
    const CVector &at(uint32 slot) const { return Ring[slot * SlotStep]; }

    /// Writes the points of the interval in hand, `step` apart along it, going on from where the last interval
    /// left off at its own pace. True once every point is written.
    bool writeInterval(float step)
    {
        // A walk at the start of an interval stays there whatever the step, which an endless one would make NaN.
        if (Lambda != 0)
            Lambda = Lambda * step / PreviousStep;
        PreviousStep = step;
        const CVector &p0 = at(S0);
        const CVector &p1 = at(S1);
        // The weight of the newer sample goes down by the step beside the share of the older one.
        float weight = 1 - Lambda;
        while (Lambda < 1)
        {
            if constexpr (Hermite)
                pointAt(Dest, Stride, Written) = hermite(Lambda, p0, p1, T0, T1);
            else
                pointAt(Dest, Stride, Written) = p0 * weight + p1 * Lambda;
            if (++Written == Count)
                return true;
            Lambda += step;
            weight -= step;
        }
        Lambda -= 1;
        return false;
    }

    void advance()
    {
        S0 = S1;
        S1 = S2;
        S2 = next(S2);
    }

    /// The points not written yet all become `point`.
    void fillRemaining(const CVector &point)
    {
        for (uint32 k = Written; k < Count; ++k)
            pointAt(Dest, Stride, k) = point;
    }

    const CVector *Ring;
    size_t SlotStep;
    uint32 RingSize;
    uint32 Head;
    uint32 S0;
    uint32 S1;
    uint32 S2;
    CVector T0;
    CVector T1;
    CVector *Dest;
    uint32 Stride;
    uint32 Count;
    float Lambda = 0;
    float PreviousStep = 1;
    uint32 Written = 0;
};

} // namespace

uint64 CPSRibbonBase::_CachedVertices = 0;

CPSRibbonBase::CVBnPB *CPSRibbonBase::CVBCache::find(uint32 key)
{
    const auto found = _Entries.find(key);
    return found != _Entries.end() ? &found->second : nullptr;
}

CPSRibbonBase::CVBnPB &CPSRibbonBase::CVBCache::add(uint32 key, uint32 vertices)
{
    if (uint64{_Vertices} + vertices > MaxVertices)
    {
        _CachedVertices -= _Vertices;
        _Vertices = 0;
        _Entries.clear();
    }
    _Vertices += vertices;
    _CachedVertices += vertices;
    return _Entries[key];
}

CPSRibbonBase::CPSRibbonBase()
{
    resetSampleDates();
}

void CPSRibbonBase::setRibbonLength(float length)
{
    kvassert(length > 0.f);
    _RibbonLength = length;
    _SegLength = length / float(_NbSegs);
}

void CPSRibbonBase::setRibbonMode(TRibbonMode mode)
{
    kvassert(mode < RibbonModeLast);
    if (mode >= VariableLength && mode < RibbonModeLast)
        _RibbonMode = mode;
}

void CPSRibbonBase::setInterpolationMode(TInterpolationMode mode)
{
    kvassert(mode < InterpModeLast);
    if (mode >= Linear && mode < InterpModeLast)
        _InterpolationMode = mode;
}

void CPSRibbonBase::setSampleMatrixMode(sint32 mode)
{
    // As files hold them: the three bases, or the owner's.
    kvassert(mode >= PSSystemBasis && mode <= PSMatrixModeCount);
    if (mode == _SampleMatrixMode || mode < PSSystemBasis || mode > PSMatrixModeCount)
        return;
    const bool usedBefore = usesUserMatrix();
    // The rings restart in the new basis, so that no sample of the old one is read in it.
    _SampleMatrixMode = mode;
    countUserMatrixUse(usedBefore);
    if (_Owner && !_Parametric)
        resetFromOwner();
}

void CPSRibbonBase::countUserMatrixUse(bool usedBefore)
{
    CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    if (!system || usesUserMatrix() == usedBefore)
        return;
    if (usedBefore)
        system->releaseRefForUserSysCoordInfo(1);
    else
        system->addRefForUserSysCoordInfo(1);
}

void CPSRibbonBase::setTailNbSeg(uint32 nbSegs)
{
    kvassert(nbSegs >= 1);
    kvassert(nbSegs <= MaxNbSegs);
    kvassertAs(!_Owner || fitsRings(_Owner->getMaxSize(), nbSegs), "fitsRings(_Owner->getMaxSize(), nbSegs)");
    if (nbSegs > MaxNbSegs || (_Owner && !fitsRings(_Owner->getMaxSize(), nbSegs)))
        return;
    _NbSegs = std::max(nbSegs, uint32(1));
    _SegLength = _RibbonLength / float(_NbSegs);
    _HeadIndex = 0;
    if (_Owner)
        resize(_Owner->getMaxSize());
    resetSampleDates();
}

void CPSRibbonBase::resetSampleDates()
{
    _SampleDates.assign(_NbSegs + 2, 0.f);
}

PSMatrixMode CPSRibbonBase::getSampleMode() const
{
    if (_SampleMatrixMode >= PSSystemBasis && _SampleMatrixMode < PSMatrixModeCount)
        return PSMatrixMode(_SampleMatrixMode);
    return _Owner ? _Owner->getMatrixMode() : PSSystemBasis;
}

const CMatrix *CPSRibbonBase::getOwnerToSampleMatrix() const
{
    const PSMatrixMode mode = getSampleMode();
    if (mode == _Owner->getMatrixMode())
        return nullptr;
    kvassert(_Owner->getOwner());
    if (!_Owner->getOwner())
        return nullptr;
    return &CPSLocated::getConversionMatrix(*_Owner->getOwner(), mode, _Owner->getMatrixMode());
}

const CMatrix &CPSRibbonBase::getSampleToWorldMatrix() const
{
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner->getOwner()");
    if (!_Owner || !_Owner->getOwner())
        return CMatrix::Identity;
    return CPSLocated::getConversionMatrix(*_Owner->getOwner(), PSWorldBasis, getSampleMode());
}

IDriver &CPSRibbonBase::beginTrailDraw(uint32 count)
{
    IDriver &driver = *getDriver();
    driver.setModelMatrix(getSampleToWorldMatrix());
    CPSLocated::addDrawnParticleCount(count);
    return driver;
}

void CPSRibbonBase::resetSingleRibbon(uint32 index, const CVector &pos)
{
    kvassert(!_Parametric);
    if (!holdsRing(index))
        return;
    const CMatrix *toSample = getOwnerToSampleMatrix();
    const CVector stored = toSample ? toSample->mulPoint(pos) : pos;
    for (uint32 slot = 0; slot < _NbSegs + 2; ++slot)
        _SamplePositions[size_t{slot} * _RingCapacity + index] = stored;
}

void CPSRibbonBase::resetFromOwner()
{
    kvassert(!_Parametric);
    const uint32 count = _Owner->getSize();
    for (uint32 k = 0; k < count; ++k)
        resetSingleRibbon(k, _Owner->getPos()[k]);
}

void CPSRibbonBase::dupRibbon(uint32 dest, uint32 src)
{
    kvassert(!_Parametric);
    kvassert(_Owner);
    const uint32 size = _Owner ? _Owner->getSize() : 0;
    kvassert(dest < size && src < size);
    if (dest >= size || src >= size || !holdsRing(size - 1))
        return;
    for (size_t slot = 0; slot < _NbSegs + 2; ++slot)
        _SamplePositions[slot * _RingCapacity + dest] = _SamplePositions[slot * _RingCapacity + src];
}

void CPSRibbonBase::newElement(const CPSEmitterSnapshot & /*emitter*/)
{
    if (_Parametric || !_Owner)
        return;
    const uint32 index = _Owner->getSize();
    if (index >= _RingCapacity)
        growRings(index + 1);
    resetSingleRibbon(index, _Owner->getPos()[index]);
}

void CPSRibbonBase::deleteElement(uint32 index)
{
    if (_Parametric || !_Owner)
        return;
    const uint32 last = _Owner->getSize() - 1;
    if (index != last)
        dupRibbon(index, last);
}

void CPSRibbonBase::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    if (_Parametric)
        return;
    // Every ring is laid out anew for the particles there are, which start theirs again; those of the particles to
    // come are made as they come, up to the owner's room, as the located's own arrays are.
    _MaxRings = std::min(size, uint32(0xffff));
    _RingCapacity = _Owner ? std::min(_Owner->getSize(), _MaxRings) : 0;
    _SamplePositions.assign(size_t{_RingCapacity} * (_NbSegs + 2), CVector::Null);
    if (_Owner)
        resetFromOwner();
}

void CPSRibbonBase::growRings(uint32 count)
{
    // Doubling keeps the copies few while the owner fills; an owner whose array takes every value sets no room.
    const uint32 capacity = std::max(count, std::min(std::max(2 * _RingCapacity, uint32(16)), _MaxRings));
    const size_t ringSize = size_t{_NbSegs} + 2;
    std::vector<CVector> grown(size_t{capacity} * ringSize, CVector::Null);
    if (_SamplePositions.size() == size_t{_RingCapacity} * ringSize)
        for (size_t slot = 0; slot < ringSize; ++slot)
            std::copy_n(_SamplePositions.begin() + std::ptrdiff_t(slot * _RingCapacity), _RingCapacity,
                        grown.begin() + std::ptrdiff_t(slot * capacity));
    _SamplePositions.swap(grown);
    _RingCapacity = capacity;
}

void CPSRibbonBase::claimRings(IStream &stream) const
{
    if (!_Owner)
        return;
    stream.checkData(fitsRings(_Owner->getMaxSize(), _NbSegs), "a trail's rings pass what its located's room allows");
    if (_Parametric)
        return;
    const uint64 ringSize = uint64{_NbSegs} + 2;
    const uint64 dates = ringSize * sizeof(float);
    const uint64 room = uint64{_Owner->getMaxSize()} * ringSize * sizeof(CVector) + dates;
    try
    {
        stream.claimUnstoredBytes(room);
        return;
    }
    catch (const KVMISC::EStreamOverflow &)
    {
        // The rings of the room, which any record may unfold to, are made as its particles come, as the located's
        // own arrays are, once the stream's other records have taken what it grants.
    }
    stream.claimUnstoredBytes(uint64{_Owner->getSize()} * ringSize * sizeof(CVector) + dates);
}

void CPSRibbonBase::rebuildRings()
{
    resize(_Owner->getMaxSize());
    resetSampleDates();
    resetFromOwner();
}

void CPSRibbonBase::setOwner(CPSLocated *located)
{
    const bool changed = located != _Owner;
    CPSParticle::setOwner(located);
    if (!changed)
        return;
    _Parametric = false;
    // Dates taken in another system's time would hold the next sample back until this one's caught up with them.
    if (located && located->getOwner())
        systemDateChanged();
}

void CPSRibbonBase::motionTypeChanged(bool parametric)
{
    _Parametric = parametric;
    if (parametric)
    {
        std::vector<CVector>().swap(_SamplePositions);
        _RingCapacity = 0;
        return;
    }
    kvassert(_Owner);
    if (_Owner)
        rebuildRings();
}

void CPSRibbonBase::systemDateChanged()
{
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner->getOwner()");
    if (!_Owner || !_Owner->getOwner())
        return;
    const float date = _Owner->getOwner()->getSystemDate();
    std::fill(_SampleDates.begin(), _SampleDates.end(), date);
    _LastSampleDate = date;
}

void CPSRibbonBase::ownerSystemChanged()
{
    // Samples kept in another basis than the located's were placed by the system left: read in this one's, they
    // would no longer lie where the particles were.
    if (!_Parametric && _Owner && _Owner->getOwner() && getSampleMode() != _Owner->getMatrixMode())
        resetFromOwner();
}

void CPSRibbonBase::checkRead(const IStream &stream) const
{
    CPSParticle::checkRead(stream);
    if (_Owner && !_Parametric)
        stream.checkData(_RingCapacity >= _Owner->getSize() &&
                             _SamplePositions.size() == size_t{_RingCapacity} * (_NbSegs + 2) &&
                             _SampleDates.size() == _NbSegs + 2,
                         "a trail's samples do not match its located");
}

void CPSRibbonBase::updateGlobals()
{
    kvassert(!_Parametric);
    kvassert(_Owner);
    if (_Parametric || !_Owner)
        return;
    const uint32 count = _Owner->getSize();
    if (count == 0)
        return;
    // The date comes from the system.
    kvassertAs(_Owner->getOwner(), "_Owner->getOwner()");
    if (!_Owner->getOwner())
        return;
    // The system's own step has already counted the step being simulated in its date, where the positions are.
    const float date = _Owner->getOwner()->getSystemDate();
    const float now = CParticleSystem::InsideSimLoop ? date : date + CParticleSystem::RealEllapsedTime;
    if (now - _LastSampleDate >= _SegDuration)
    {
        _HeadIndex = _HeadIndex == 0 ? _NbSegs + 1 : _HeadIndex - 1;
        std::copy_backward(_SampleDates.begin(), _SampleDates.begin() + _NbSegs + 1, _SampleDates.end());
        _LastSampleDate = now;
    }
    _SampleDates[0] = now;

    if (!holdsRing(0))
        return;
    const CMatrix *toSample = getOwnerToSampleMatrix();
    const CVector *positions = _Owner->getPos().data();
    CVector *head = _SamplePositions.data() + size_t{_HeadIndex} * _RingCapacity;
    const uint32 sampled = std::min(count, _RingCapacity);
    for (uint32 k = 0; k < sampled; ++k)
        head[k] = toSample ? toSample->mulPoint(positions[k]) : positions[k];
}

void CPSRibbonBase::step(PSPass pass)
{
    if (pass == PSPassSimulate)
    {
        if (!_Parametric)
            updateGlobals();
        return;
    }
    // Trails show no tool icon.
    if (pass != PSPassTool)
        CPSParticle::step(pass);
}

void CPSRibbonBase::draw(bool /*opaque*/)
{
    uint32 srcStep = 0;
    uint32 count = 0;
    if (computeDrawnParticles(srcStep, count))
        displayRibbons(count, srcStep);
}

uint8 CPSRibbonBase::getColorStateBits() const
{
    const CParticleSystem &system = *_Owner->getOwner();
    const bool global = system.getColorAttenuationScheme() || system.getUserColor() != CRGBA::White;
    return uint8((global ? 1 : 0) | (_GlobalColorLighting ? 2 : 0) |
                 (system.getForceGlobalColorLightingFlag() ? 4 : 0));
}

void CPSRibbonBase::updateLOD()
{
    kvassert(_Owner);
    const float nearness = _Owner && _Owner->getOwner() ? _Owner->getOwner()->getNearness() : 1.f;
    const float square = nearness * nearness;
    const float ratio = _FarSegRatio + (1 - _FarSegRatio) * square * square * square;
    // A stored negative ratio or a NaN draws the head only.
    const float segs = float(_NbSegs) * ratio;
    _LODNbSegs = segs > 0 ? std::min(uint32(std::min(segs, float(_NbSegs))), _NbSegs) : 0;
    const float divisor = ratio <= 0.001f ? 0.001f : ratio;
    // A negative interval or length would lay the points out ahead of the particle, where no sample is, and one that
    // is no number would date them nowhere: the trail then stays on its head, as with none.
    const auto spacing = [](float value) { return value >= 0 ? value : 0.f; };
    _LODSegDuration = spacing(_SegDuration / divisor);
    _LODSegLength = spacing(_SegLength / divisor);
}

bool CPSRibbonBase::takesPoints() const
{
    if (_Parametric)
        return true;
    if (_InterpolationMode != Linear && _InterpolationMode != Hermitte)
        return false;
    // The rings of the particles before the last one are there when its own is.
    const uint32 count = _Owner ? _Owner->getSize() : 0;
    return count == 0 || holdsRing(count - 1);
}

void CPSRibbonBase::computeRibbon(uint32 index, CVector *dest, uint32 stride)
{
    const bool linear = _InterpolationMode == Linear;
    const bool variable = _RibbonMode == VariableLength;
    if (_InterpolationMode != Linear && _InterpolationMode != Hermitte)
    {
        kvassertAs(false, "0");
        return;
    }
    if (linear)
        variable ? computeLinearRibbon(index, dest, stride) : computeLinearCstSizeRibbon(index, dest, stride);
    else
        variable ? computeHermitteRibbon(index, dest, stride) : computeHermitteCstSizeRibbon(index, dest, stride);
}

void CPSRibbonBase::computeLinearRibbon(uint32 index, CVector *dest, uint32 stride)
{
    computeTimeRibbon<false>(index, dest, stride);
}

void CPSRibbonBase::computeHermitteRibbon(uint32 index, CVector *dest, uint32 stride)
{
    computeTimeRibbon<true>(index, dest, stride);
}

void CPSRibbonBase::computeLinearCstSizeRibbon(uint32 index, CVector *dest, uint32 stride)
{
    computeLengthRibbon<false>(index, dest, stride);
}

void CPSRibbonBase::computeHermitteCstSizeRibbon(uint32 index, CVector *dest, uint32 stride)
{
    computeLengthRibbon<true>(index, dest, stride);
}

template <bool Hermite>
void CPSRibbonBase::computeTimeRibbon(uint32 index, CVector *dest, uint32 stride)
{
    kvassert(!_Parametric);
    const uint32 ringSize = _NbSegs + 2;
    if (_Parametric || !holdsRing(index))
        return;
    CRingWalk<Hermite> walk(_SamplePositions.data() + index, _RingCapacity, ringSize, _HeadIndex, dest, stride,
                            _LODNbSegs + 1);
    // The ring has _NbSegs + 1 intervals; past the oldest sample the trail stays there.
    for (uint32 k = 0; k + 1 < ringSize; ++k)
    {
        const float duration = _SampleDates[k] - _SampleDates[k + 1];
        if (!(duration >= MinInterval))
            break;
        if (walk.writeInterval(_LODSegDuration / duration))
            return;
        walk.advance();
        if constexpr (Hermite)
        {
            walk.T0 = walk.T1;
            walk.T1 = walk.S2 == walk.Head ? walk.at(walk.S1) - walk.at(walk.S0)
                                           : 0.5f * (walk.at(walk.S2) - walk.at(walk.S0));
        }
    }
    walk.fillRemaining(walk.at(walk.S0));
}

template <bool Hermite>
void CPSRibbonBase::computeLengthRibbon(uint32 index, CVector *dest, uint32 stride)
{
    kvassert(!_Parametric);
    const uint32 ringSize = _NbSegs + 2;
    if (_Parametric || !holdsRing(index))
        return;
    CRingWalk<Hermite> walk(_SamplePositions.data() + index, _RingCapacity, ringSize, _HeadIndex, dest, stride,
                            _LODNbSegs + 1);
    // The length is in the located's units, whatever basis the samples are kept in.
    const CMatrix *toSample = _Owner ? getOwnerToSampleMatrix() : nullptr;
    const float segLength = toSample ? _LODSegLength * toSample->mulVector(CVector::I).norm() : _LODSegLength;
    for (;;)
    {
        const float length = (walk.at(walk.S1) - walk.at(walk.S0)).norm();
        if (length > MinInterval && walk.writeInterval(segLength / length))
            return;
        walk.advance();
        if (walk.S2 == walk.Head)
        {
            walk.fillRemaining(walk.at(walk.S1));
            return;
        }
        if constexpr (Hermite)
        {
            walk.T0 = walk.T1;
            walk.T1 = 0.5f * (walk.at(walk.S2) - walk.at(walk.S0));
        }
    }
}

void CPSRibbonBase::computeParametricRibbon(uint32 index, float date, CVector *dest, uint32 stride) const
{
    const uint32 count = _LODNbSegs + 1;
    // The newest point is the particle at `date`, where it is drawn, as the head of a sampled trail is; it is taken
    // apart, so that an endless spacing, which leaves the older dates before the birth, keeps it there.
    _Owner->integrateSingle(date - float(_LODNbSegs) * _LODSegDuration, _LODSegDuration, _LODNbSegs, index, dest,
                            stride);
    _Owner->integrateSingle(date, _LODSegDuration, 1, index, &pointAt(dest, stride, _LODNbSegs), stride);
    // The located gives the oldest position first; the fading, the taper and the texture run from the head.
    for (uint32 low = 0, high = count - 1; low < high; ++low, --high)
        std::swap(pointAt(dest, stride, low), pointAt(dest, stride, high));
    // The located's positions go into the basis that the trail is drawn from, as its samples would.
    if (const CMatrix *toSample = getOwnerToSampleMatrix())
        for (uint32 k = 0; k < count; ++k)
            pointAt(dest, stride, k) = toSample->mulPoint(pointAt(dest, stride, k));
}

void CPSRibbonBase::readOldParticleHeader(IStream &stream)
{
    const uint32 particleVersion = stream.serialClassVersion(3);
    CPSLocatedBindable::serial(stream);
    if (particleVersion >= 2)
        stream.serial(_AutoLODDisabled);
}

void CPSRibbonBase::setOldSegmentCount(uint32 nbSegs)
{
    _NbSegs = nbSegs;
    _SegLength = _RibbonLength / float(_NbSegs);
    _HeadIndex = 0;
}

void CPSRibbonBase::serial(IStream &stream)
{
    CPSParticle::serial(stream);
    const uint32 version = stream.serialClassVersion(3);
    stream.serialCheckedEnum(_RibbonMode, TRibbonMode(RibbonModeLast - 1));
    // Another interpolation is read: its trails take no point and draw nothing.
    stream.serialEnumValue(_InterpolationMode);
    stream.serial(_NbSegs);
    stream.checkData(_NbSegs >= 1 && _NbSegs <= MaxNbSegs, "a trail has no segment or too many");
    stream.serial(_SegDuration);
    // The length is kept in either mode from version 3: a trail keeps it for when it goes back to fixed lengths.
    if (version >= 3 || _RibbonMode == FixedLength)
    {
        stream.serial(_RibbonLength);
        if (stream.isReading())
            _SegLength = _RibbonLength / float(_NbSegs);
    }
    if (version >= 1)
        stream.serial(_FarSegRatio);
    if (version >= 2)
    {
        sint32 mode = _SampleMatrixMode;
        stream.serial(mode);
        stream.checkData(mode >= PSSystemBasis && mode <= PSMatrixModeCount, "a trail's sample basis is unknown");
        const bool usedBefore = usesUserMatrix();
        _SampleMatrixMode = mode;
        countUserMatrixUse(usedBefore);
    }
    if (!stream.isReading())
        return;
    _HeadIndex = 0;
    _LastSampleDate = 0;
    // Rings are rebuilt once the basis in which they are kept is known.
    if (_Owner)
    {
        _Parametric = _Owner->isParametricMotionEnabled();
        claimRings(stream);
        if (!_Parametric)
            rebuildRings();
        else
            resetSampleDates();
    }
    else
    {
        resetSampleDates();
    }
}

} // namespace KV3D
