#pragma once

#include "fixed_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace KVTEST
{

/// The engine's classes and the fixed makers of colours, sizes and indexes, registered once.
inline void registerRecordClasses()
{
    static const bool registered = []
    {
        KV3D::register3dSerialClasses();
        CFixedMaker<KV3D::CRGBA>::registerOnce();
        CFixedMaker<float>::registerOnce();
        CFixedMaker<sint32>::registerOnce();
        return true;
    }();
    (void)registered;
}

/// The bytes of `system` as a particle-system record stores it.
inline std::vector<uint8> storedBytes(KV3D::CParticleSystem &system)
{
    KVMISC::CMemStream stream;
    KV3D::CParticleSystem *stored = &system;
    stream.serialPlainPtr(stored);
    return {stream.bytes().begin(), stream.bytes().end()};
}

/// Reads a stored system 500 times, each time with one byte changed from the record of the class `firstKind` on.
/// Each damaged record must read, throw a stream error or name a class that does not exist: no signal, no hang,
/// nothing out of bounds.
inline void readDamagedSystems(const std::vector<uint8> &stored, const std::string &firstKind)
{
    const size_t first =
        size_t(std::search(stored.begin(), stored.end(), firstKind.begin(), firstKind.end()) - stored.begin());
    ASSERT_LT(first, stored.size());
    for (uint32 trial = 0; trial < 500; ++trial)
    {
        std::vector<uint8> damaged = stored;
        const size_t position = first + size_t(trial) * 7919 % (damaged.size() - first);
        damaged[position] = uint8(damaged[position] + 1 + trial % 254);
        KVMISC::CMemStream stream{std::span(damaged)};
        std::unique_ptr<KV3D::CParticleSystem> system;
        try
        {
            stream.serialPlainPtr(system);
        }
        catch (const KVMISC::EStream &)
        {
        }
        catch (const KVMISC::EUnregisteredClass &)
        {
        }
    }
}

} // namespace KVTEST
