#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/misc/log/debug.h"

namespace KV3D
{

bool checkLocated(const CPSLocated *loc)
{
    kvassert(loc);
    return loc != nullptr;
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
