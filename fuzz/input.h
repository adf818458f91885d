#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/mem_stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace KVFUZZ
{

/// The bytes of one run, as a stream that knows its size, as a file's does.
inline KVMISC::CMemStream streamOf(const uint8_t *data, size_t size)
{
    return KVMISC::CMemStream{std::span<const uint8>(data, size)};
}

/// Reads one record of type T as a program reads it from its file. The engine's exception is a clean refusal.
template <class T>
void readOne(const uint8_t *data, size_t size)
{
    try
    {
        KVMISC::CMemStream stream = streamOf(data, size);
        T record{};
        stream.serial(record);
    }
    catch (const KVMISC::Exception &)
    {
    }
}

/// Writes the bytes to a file of this process's own, for readers that take a path, and returns its path.
std::string writeInputFile(const uint8_t *data, size_t size, const std::string &extension);

} // namespace KVFUZZ
