/*
 * Shared precondition checks that report a failed condition at the source location handed in, so
 * the message points at the operation that asked and not at this code. The checks that return bool
 * let that operation stop after the report; the void ones only report, and control goes on with
 * the input unchanged.
 */
#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/caller_checks.h"

namespace KV3D
{

bool checkLocated(const CPSLocated *loc, std::source_location where)
{
    kvassertAt(where, loc);
    return loc != nullptr;
}

bool checkParticleExists(const CPSLocated &loc, uint32 index, std::source_location where)
{
    // A particle being created already stands in the arrays, though its located does not count it yet.
    const bool particleExists = index < loc.getTime().getSize() && index < loc.getPos().getSize() &&
                                index < loc.getSpeed().getSize() && index < loc.getInvMass().getSize();
    kvassertAt(where, particleExists);
    return particleExists;
}

bool checkInputLocated(const CPSLocated *located, std::source_location where)
{
    kvassertAt(where, located);
    return located != nullptr;
}

void checkInputRatio(float input, std::source_location where)
{
    // Both comparisons are false for NaN, so a ratio that is not a number is reported too.
    kvassertAt(where, input >= 0.f && input <= 1.f);
}

bool checkRunFitsTable(uint32 size, uint32 startIndex, uint32 numAttrib, uint32 srcStep, std::source_location where)
{
    const bool runInsideTable = runFitsTable(size, startIndex, numAttrib, srcStep);
    kvassertAt(where, runInsideTable);
    return runInsideTable;
}

void checkReplicateCount(uint32 nbReplicate, std::source_location where)
{
    kvassertAt(where, nbReplicate > 1);
}

// The caller works out the condition; the text names the two arguments because this function has
// no such array to test.
void checkBothArguments(bool bothPresent, std::source_location where)
{
    if (!bothPresent) [[unlikely]]
        KVMISC::SITE::failAt(where, "_Arg[0] && _Arg[1]");
}

} // namespace KV3D
