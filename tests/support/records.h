#pragma once

#include "support/bytes.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <span>

namespace KVTEST
{

/// What `serial` stores for the values.
template <class... T>
Bytes storedBytes(const T &...values)
{
    KVMISC::CMemStream stream;
    stream.write(values...);
    return {stream.bytes().begin(), stream.bytes().end()};
}

/// Reads `record` from the bytes, and fails the test unless that uses them all.
template <class T>
void loadFromBytes(T &record, const Bytes &bytes)
{
    KVMISC::CMemStream stream{std::span(bytes)};
    stream.serial(record);
    EXPECT_EQ(size_t(stream.getPosition()), bytes.size()) << "bytes are left over";
}

/// loadFromBytes into a new record.
template <class T>
T readStored(const Bytes &bytes)
{
    T record{};
    loadFromBytes(record, bytes);
    return record;
}

/// Fails the test unless reading a T throws EStream wherever the bytes are cut; tries every `step`-th length.
template <class T>
void expectEveryCutThrows(const Bytes &bytes, size_t step = 1)
{
    for (size_t length = 0; length < bytes.size(); length += step)
    {
        KVMISC::CMemStream stream{std::span(bytes).first(length)};
        T record{};
        ASSERT_THROW(stream.serial(record), KVMISC::EStream) << "cut at " << length;
    }
}

} // namespace KVTEST
