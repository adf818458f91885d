/*
 * Streams retriever surfaces, surface loops and chain references, with one field order shared by
 * reading and writing.
 */
#include "wyx/vesk/retriever_surface.h"

#include "wyx/misc/stream/stream.h"

namespace KVVESK
{

void CSurfaceChainRef::serial(IStream &stream)
{
    stream.serial(Chain, Surface);
}

void CSurfaceLoop::serial(IStream &stream)
{
    stream.serial(Entries, Length);
}

void CRetrieverSurface::serial(IStream &stream)
{
    constexpr uint32 Version = 2;
    if (stream.serialClassVersion(Version) < Version)
        throw KVMISC::EOlderStream(stream);
    // The quad tree is not in the stream, so one from before the read would no longer match the
    // surface.
    if (stream.isReading())
        QuadTree = {};

    stream.serial(NormalQuanta, OrientationQuanta, Material, Character, Level);
    stream.serial(Chains, Loops, Center);
    stream.serial(IsFloor, IsCeiling, Flags, WaterHeight, QuantHeight);
}

} // namespace KVVESK
