/*
 * Stores a surface reference: the retriever instance first, then its surface.
 */
#include "wyx/vesk/position.h"

#include "wyx/misc/stream/stream.h"

namespace KVVESK
{

void CSurfaceRef::serial(IStream &stream)
{
    stream.serial(RetrieverInstanceId, SurfaceId);
}

} // namespace KVVESK
