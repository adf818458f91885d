#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"

#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/caller_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <source_location>
#include <utility>

namespace KV3D
{

namespace
{

/// (a, b) at length 1, or nulls for a null projection. Only the direction counts: components whose squares a float
/// does not hold are divided by the larger first, so that a speed too fast or too slow to be measured keeps it.
std::pair<float, float> unitProjection(float a, float b)
{
    const float squaredLength = a * a + b * b;
    if (!(squaredLength >= std::numeric_limits<float>::min() && squaredLength <= std::numeric_limits<float>::max()))
    {
        const float largest = std::max(std::fabs(a), std::fabs(b));
        if (std::isfinite(a) && std::isfinite(b) && largest > 0.f)
        {
            a /= largest;
            b /= largest;
        }
    }
    const float length = std::sqrt(a * a + b * b);
    const float inverse = length != 0.f ? 1.f / length : 0.f;
    return {a * inverse, b * inverse};
}

CPlaneBasis acrossSpeed(const CVector &speed)
{
    return CPlaneBasis(speed);
}

CPlaneBasis inXYPlane(const CVector &speed)
{
    const auto [a, b] = unitProjection(speed.x, speed.y);
    const CVector x(a, b, 0);
    return {x, {-x.y, x.x, 0}};
}

CPlaneBasis inXZPlane(const CVector &speed)
{
    const auto [a, b] = unitProjection(speed.x, speed.z);
    const CVector x(a, 0, b);
    return {x, {-x.z, 0, x.x}};
}

CPlaneBasis inYZPlane(const CVector &speed)
{
    const auto [a, b] = unitProjection(speed.y, speed.z);
    const CVector x(0, a, b);
    return {x, {0, -x.z, x.y}};
}

/// Writes `copies` bases a particle for `numAttrib` particles of `speeds`, read as the source step says. The caller
/// has checked the run against the table.
template <CPlaneBasis BasisOf(const CVector &)>
void fillFromSpeeds(const CVector *speeds, uint32 startIndex, uint32 srcStep, uint8 *dest, uint32 stride,
                    uint32 numAttrib, uint32 copies)
{
    const auto store = [&](const CVector &speed)
    {
        const CPlaneBasis basis = BasisOf(speed);
        for (uint32 copy = 0; copy < copies; ++copy, dest += stride)
            std::memcpy(dest, &basis, sizeof(basis));
    };
    if (srcStep == PSUnitSrcStep)
    {
        for (const CVector *speed = speeds + startIndex, *end = speed + numAttrib; speed != end; ++speed)
            store(*speed);
        return;
    }
    uint32 position = startIndex * srcStep;
    for (uint32 value = 0; value < numAttrib; ++value, position += srcStep)
        store(speeds[position >> 16]);
}

/// The speeds that a run reads, or null, after a report at `where`, the operation that asked, when there are none or
/// not all of them.
const CVector *speedsOfRun(CPSLocated *loc, uint32 startIndex, uint32 numAttrib, uint32 srcStep,
                           std::source_location where = std::source_location::current())
{
    kvassertAt(where, numAttrib);
    kvassertAt(where, loc);
    if (numAttrib == 0 || !loc)
        return nullptr;
    const CPSAttrib<CVector> &speeds = loc->getSpeed();
    const bool runInsideTable = runFitsTable(speeds.getSize(), startIndex, numAttrib, srcStep);
    kvassertAt(where, runInsideTable);
    return runInsideTable ? speeds.data() : nullptr;
}

} // namespace

std::unique_ptr<CPSAttribMaker<CPlaneBasis>> CPSPlaneBasisFollowSpeed::clone() const
{
    return std::make_unique<CPSPlaneBasisFollowSpeed>(*this);
}

void CPSPlaneBasisFollowSpeed::serial(KVMISC::IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    if (version >= 2)
        // A plane outside the enumeration is kept: `make` reports it and gives the null basis.
        stream.serialEnumValue(_ProjectionPlane);
    else
        _ProjectionPlane = NoProjection;
}

CPlaneBasis CPSPlaneBasisFollowSpeed::get(const CPSEmitterSnapshot &emitter) const
{
    return acrossSpeed(emitter.Speed);
}

CPlaneBasis CPSPlaneBasisFollowSpeed::get(CPSLocated *loc, uint32 index) const
{
    kvassert(loc);
    if (!loc)
        return {};
    const bool particleExists = index < loc->getSpeed().getSize();
    kvassert(particleExists);
    return particleExists ? acrossSpeed(loc->getSpeed()[index]) : CPlaneBasis();
}

const void *CPSPlaneBasisFollowSpeed::make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride,
                                           uint32 numAttrib, bool allowOwnTable, uint32 srcStep, bool forceClamp) const
{
    (void)allowOwnTable;
    (void)forceClamp;
    const CVector *speeds = speedsOfRun(loc, startIndex, numAttrib, srcStep);
    if (!speeds)
        return tab;
    uint8 *const dest = static_cast<uint8 *>(tab);
    switch (_ProjectionPlane)
    {
    case NoProjection:
        fillFromSpeeds<acrossSpeed>(speeds, startIndex, srcStep, dest, stride, numAttrib, 1);
        break;
    case XYPlane:
        fillFromSpeeds<inXYPlane>(speeds, startIndex, srcStep, dest, stride, numAttrib, 1);
        break;
    case XZPlane:
        fillFromSpeeds<inXZPlane>(speeds, startIndex, srcStep, dest, stride, numAttrib, 1);
        break;
    case YZPlane:
        fillFromSpeeds<inYZPlane>(speeds, startIndex, srcStep, dest, stride, numAttrib, 1);
        break;
    default:
    {
        kvstop();
        // The caller reads every entry, often from a table that other particles filled before: give the null basis.
        const CPlaneBasis none;
        uint8 *entry = dest;
        for (uint32 value = 0; value < numAttrib; ++value, entry += stride)
            std::memcpy(entry, &none, sizeof(CPlaneBasis));
        break;
    }
    }
    return tab;
}

void CPSPlaneBasisFollowSpeed::make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                     uint32 srcStep) const
{
    if (const CVector *speeds = speedsOfRun(loc, startIndex, numAttrib, srcStep))
        fillFromSpeeds<acrossSpeed>(speeds, startIndex, srcStep, static_cast<uint8 *>(tab), stride, numAttrib, 4);
}

void CPSPlaneBasisFollowSpeed::makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                     uint32 nbReplicate, uint32 srcStep) const
{
    kvassert(nbReplicate > 1);
    if (const CVector *speeds = speedsOfRun(loc, startIndex, numAttrib, srcStep))
        fillFromSpeeds<acrossSpeed>(speeds, startIndex, srcStep, static_cast<uint8 *>(tab), stride, numAttrib,
                                    nbReplicate);
}

} // namespace KV3D
