/*
 * Picks at compile time, from a value's type, how the stream reads or writes it. Containers and
 * arrays call `serial` again for elements they cannot move as a block, so nested types recurse
 * until a virtual operation of the stream handles the data. Both directions share this code, with
 * `_Reading` deciding whether a container is emptied and refilled or only walked. Elements follow
 * their count in the same order either way, so the two branches of a function must stay in step.
 */
#pragma once

// The member templates of IStream. Include stream.h, not this file.

#include "wyx/misc/stream/stream.h"

#include <iterator>
#include <type_traits>
#include <utility>

namespace KVMISC
{

template <class T>
void IStream::serialValue(T &value)
{
    static_assert(!std::is_const_v<T>, "serial may change its operands; use write for a constant");

    // The order of the tests matters. A stream also has a `serial` that accepts an IStream, so it
    // must be caught before StreamRecord, and strings would pass the container test further down.
    // A std::array has no `clear` and so reaches the last branch.
    if constexpr (StreamScalar<T>)
        serialScalar(CScalarRef(value));
    else if constexpr (std::is_same_v<T, bool>)
        serialBit(value);
    else if constexpr (std::is_enum_v<T>)
        serialEnumValue(value);
    else if constexpr (StreamPointer<T>)
    {
        if constexpr (std::is_base_of_v<IStreamable, typename CPointerTraits<T>::TObject>)
            serialPolymorphicPtr(value);
        else
            serialPlainPtr(value);
    }
    else if constexpr (std::is_base_of_v<IStream, T>)
        serialMemStream(value);
    else if constexpr (StreamRecord<T>)
        value.serial(*this);
    else if constexpr (std::is_base_of_v<std::string, T>)
        serialString(value);
    else if constexpr (std::is_base_of_v<ucstring, T>)
        serialUcString(value);
    else if constexpr (requires { typename T::second_type; })
        serial(value.first, value.second);
    else if constexpr (requires {
                           typename T::value_type;
                           value.clear();
                       })
        serialContainer(value);
    else
    {
        static_assert(
            requires { std::data(value); }, "this type has no stored form");
        serialArray(std::data(value), std::size(value));
    }
}

template <class Enum>
void IStream::serialEnumValue(Enum &value)
{
    // Reading starts from 0 so that an enumeration not yet set is never read.
    sint32 stored = _Reading ? 0 : static_cast<sint32>(value);
    serial(stored);
    if (_Reading)
        value = static_cast<Enum>(stored);
}

template <class Enum>
void IStream::serialCheckedEnum(Enum &value, Enum last)
{
    sint32 stored = _Reading ? 0 : static_cast<sint32>(value);
    serial(stored);
    if (!_Reading)
        return;
    // Checked before the assignment: with `last` equal to 2, a stored 3 or -1 throws and `value`
    // keeps its former content.
    checkData(stored >= 0 && stored <= static_cast<sint32>(last), "enumeration value out of range");
    value = static_cast<Enum>(stored);
}

template <class T>
void IStream::serialArray(T *values, size_t count)
{
    if constexpr (StreamScalar<T> || StreamRawRecord<T>)
    {
        if (storesRawScalars())
            return serialBlock(values, count * sizeof(T));
    }
    for (size_t i = 0; i < count; ++i)
        serial(values[i]);
}

template <class Container>
void IStream::serialContainer(Container &container)
{
    using TElement = typename Container::value_type;
    static_assert(
        !requires { typename Container::hasher; }, "the order of a hash table must not reach a file");

    // Neither a vector of bool nor a map has `data()`, so both must be picked out before the test
    // that sends such containers to serialSequence.
    if constexpr (std::is_same_v<Container, std::vector<bool>>)
        serialCont(container);
    else if constexpr (requires { typename Container::mapped_type; })
        serialMap(container);
    else if constexpr (!requires { container.data(); })
        serialSequence(container);
    else if constexpr (StreamPointer<TElement>)
        serialPointerVector(container);
    else if constexpr (OneOf<TElement, uint8, sint8>)
    {
        // When writing, serialCount returns the size passed in and the resize changes nothing.
        container.resize(serialCount(container.size()));
        serialBlock(container.data(), container.size());
    }
    else
        serialVector(container);
}

template <class Vector>
void IStream::serialVector(Vector &vector)
{
    using TElement = typename Vector::value_type;

    const size_t count = beginContainer("VECTOR", vector.size());
    if (_Reading)
    {
        vector.clear();
        vector.resize(getTrustedCount(count, sizeof(TElement)));
    }

    // When writing, the vector already has `count` elements and never grows. When reading, it
    // doubles only once its elements are filled: with a count of 1000 and 100 trusted, it grows
    // through 200, 400 and 800 to 1000. A nonzero count needs a trusted count of at least 1, since
    // doubling 0 gains nothing.
    for (size_t done = 0; done < count;)
    {
        if (done == vector.size())
            vector.resize(count < 2 * done ? count : 2 * done);

        if (_XmlMode)
            xmlSerialInNode("ELM", vector[done++]);
        else
        {
            serialArray(vector.data() + done, vector.size() - done);
            done = vector.size();
        }
    }
    xmlPop();
}

template <class Vector>
void IStream::serialPointerVector(Vector &vector)
{
    // Emptied before the count is checked, so that a vector whose count is refused holds none of its former
    // pointers.
    const size_t size = vector.size();
    if (_Reading)
        vector.clear();
    const size_t count = beginContainer("VECTOR", size);

    // Read in place, so that the vector holds an object whose content fails.
    for (size_t i = 0; i < count; ++i)
        serial(_Reading ? vector.emplace_back() : vector[i]);
    xmlPop();
}

template <class Sequence>
void IStream::serialSequence(Sequence &sequence)
{
    using TElement = typename Sequence::value_type;

    if (_Reading)
        sequence.clear();
    const size_t count = beginContainer("CONTAINER", sequence.size());
    if (_Reading)
    {
        for (size_t i = 0; i < count; ++i)
        {
            TElement element = TElement();
            xmlSerialInNode("ELM", element);
            // The end serves as position for a list and as hint for a set, which sorted data makes
            // cheap. A set drops duplicates and may end up smaller than `count`.
            sequence.insert(sequence.end(), std::move(element));
        }
    }
    else
    {
        for (const TElement &element : sequence)
            xmlSerialInNode("ELM", const_cast<TElement &>(element));
    }
    xmlPop();
}

template <class Map>
void IStream::serialMap(Map &map)
{
    using TKey = typename Map::key_type;

    if (_Reading)
        map.clear();
    const size_t count = beginContainer("MAP", map.size());
    if (_Reading)
    {
        for (size_t i = 0; i < count; ++i)
        {
            TKey key = TKey();
            xmlSerialInNode("KEY", key);
            // NaN differs from itself, and as a key it would break the ordering the map relies on.
            if constexpr (std::is_floating_point_v<TKey>)
                checkData(key == key, "a map key is not a number");
            // The entry is added first so that its value is read in place. If a std::map meets a
            // key twice, this returns the existing entry and the later value is read over it.
            const auto entry = map.emplace_hint(map.end(), std::move(key), typename Map::mapped_type());
            xmlSerialInNode("ELM", entry->second);
        }
    }
    else
    {
        for (auto &[key, value] : map)
        {
            xmlSerialInNode("KEY", const_cast<TKey &>(key));
            xmlSerialInNode("ELM", value);
        }
    }
    xmlPop();
}

} // namespace KVMISC
