#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"

namespace KV3D
{

bool checkLocated(const CPSLocated *loc)
{
    kvassert(loc);
    return loc != nullptr;
}

bool checkParticleExists(const CPSLocated &loc, uint32 index)
{
    // A particle being created already stands in the arrays, though its located does not count it yet.
    const bool particleExists = index < loc.getTime().getSize() && index < loc.getPos().getSize() &&
                                index < loc.getSpeed().getSize() && index < loc.getInvMass().getSize();
    kvassert(particleExists);
    return particleExists;
}

bool checkInputLocated(const CPSLocated *located)
{
    kvassert(located);
    return located != nullptr;
}

void checkInputRatio(float input)
{
    kvassert(input >= 0.f && input <= 1.f);
}

bool checkRunFitsTable(uint32 size, uint32 startIndex, uint32 numAttrib, uint32 srcStep)
{
    const bool runInsideTable = runFitsTable(size, startIndex, numAttrib, srcStep);
    kvassert(runInsideTable);
    return runInsideTable;
}

void checkReplicateCount(uint32 nbReplicate)
{
    kvassert(nbReplicate > 1);
}

} // namespace KV3D
