#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace KV3D
{

struct CPlaneBasis;

/// The most particles that one array, and so one located, can hold is one less than this.
inline constexpr uint32 PSMaxArraySize = 1 << 16;

/// The collision record of files older than the located's version 7: read and dropped.
struct CDummyCollision
{
    /// Version 1, a float and two vectors. Written as zeros.
    void serial(IStream &stream);
};

/// One value for each particle of a located: element i belongs to particle i. Removing a particle moves the last
/// one into its slot, so indices stay dense. Storage for the maximum size is reserved up front, so inserting up to
/// it never allocates. The array holds plain values: it owns nothing that a pointer element points to.
template <class T>
class CPSAttrib
{
public:
    using TContainer = std::vector<T>;
    using iterator = typename TContainer::iterator;
    using const_iterator = typename TContainer::const_iterator;
    using value_type = T;

    uint32 getSize() const { return uint32(_Tab.size()); }
    uint32 getMaxSize() const { return _MaxSize; }

    /// Reserves room for `nbInstances` elements, which must be below PSMaxArraySize, and makes that the maximum
    /// size; a larger one, which reading refuses, is reported and changes nothing. The elements stay, even beyond a
    /// smaller maximum: the owner deletes its surplus particles first.
    void resize(uint32 nbInstances)
    {
        kvassert(nbInstances < (1 << 16));
        if (nbInstances >= PSMaxArraySize)
            return;
        _Tab.reserve(nbInstances);
        _MaxSize = nbInstances;
    }

    /// As resize, for an array made while reading `stream`: the room is set aside before the elements that would fill
    /// it arrive, if they ever do, so only while the stream lets its records unfold that far. Beyond, the maximum size
    /// is kept all the same and the elements find their room as they come.
    void resizeAsGranted(IStream &stream, uint32 nbInstances)
    {
        try
        {
            stream.claimUnstoredBytes(uint64(nbInstances) * sizeof(T));
        }
        catch (const KVMISC::EStreamOverflow &)
        {
            if (nbInstances < PSMaxArraySize)
                _MaxSize = nbInstances;
            return;
        }
        resize(nbInstances);
    }

    /// The index of the new element, or -1 when the array is full. An array whose maximum size is 0 or 1 takes
    /// every value, up to the PSMaxArraySize − 1 elements that its stored form holds.
    sint32 insert(const T &value)
    {
        if ((_Tab.size() == _MaxSize && _Tab.size() > 1) || _Tab.size() >= PSMaxArraySize - 1)
            return -1;
        _Tab.push_back(value);
        return sint32(_Tab.size() - 1);
    }

    /// Moves the last element into `index`.
    void remove(uint32 index)
    {
        kvassert(index < _Tab.size());
        if (index >= _Tab.size())
            return;
        if (index != _Tab.size() - 1)
            _Tab[index] = std::move(_Tab.back());
        _Tab.pop_back();
    }

    /// Drops the elements; the maximum size and the storage stay.
    void clear() { _Tab.clear(); }

    /// Frees the storage: empty, with a maximum size of 1.
    void release()
    {
        TContainer().swap(_Tab);
        _MaxSize = 1;
    }

    void swap(CPSAttrib &other) noexcept
    {
        _Tab.swap(other._Tab);
        std::swap(_MaxSize, other._MaxSize);
    }

    T &operator[](uint32 index) { return _Tab[index]; }
    const T &operator[](uint32 index) const { return _Tab[index]; }

    iterator begin() { return _Tab.begin(); }
    iterator end() { return _Tab.end(); }
    const_iterator begin() const { return _Tab.begin(); }
    const_iterator end() const { return _Tab.end(); }
    T *data() { return _Tab.data(); }
    const T *data() const { return _Tab.data(); }

    /// Always writes version 5. Reading refuses a maximum size or a count of PSMaxArraySize or more and a count that
    /// the stream cannot hold, with EInvalidDataStream; the array then holds what was read before. The room of the
    /// maximum size is set aside only as far as the stream lets its records unfold to. Versions 0 and 2 hold
    /// nothing after the version and leave the array as it was; version 2 is reported.
    void serial(IStream &stream);

private:
    /// The least number of bytes that one element takes in a stream.
    static constexpr size_t storedElementSize()
    {
        if constexpr (std::is_arithmetic_v<T>)
            return sizeof(T);
        else if constexpr (std::is_same_v<T, CVector>)
            return 12;
        else if constexpr (std::is_same_v<T, CRGBA>)
            return 4;
        else if constexpr (std::is_same_v<T, CPlaneBasis>)
            return 24;
        else
            return 1;
    }

    void readMaxSize(IStream &stream)
    {
        uint32 maxSize = 0;
        stream.serial(maxSize);
        stream.checkData(maxSize < PSMaxArraySize, "a particle array is too large");
        // Every array that the setters make still reads back, however little the stream grants.
        resizeAsGranted(stream, maxSize);
    }

    uint32 readCount(IStream &stream)
    {
        uint32 count = 0;
        stream.serial(count);
        stream.checkData(count < PSMaxArraySize, "a particle array holds too many elements");
        stream.checkCount(count, storedElementSize());
        return count;
    }

    /// Reads `count` elements and keeps the first `kept`.
    void readElements(IStream &stream, uint32 count, uint32 kept)
    {
        _Tab.clear();
        _Tab.resize(std::min(count, kept));
        for (T &element : _Tab)
            stream.serial(element);
        for (uint32 dropped = uint32(_Tab.size()); dropped < count; ++dropped)
        {
            T element{};
            stream.serial(element);
        }
    }

    TContainer _Tab;
    uint32 _MaxSize = 1;
};

template <class T>
void CPSAttrib<T>::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(5);
    if (!stream.isReading())
    {
        uint32 count = getSize();
        stream.serial(_MaxSize, count);
        for (T &element : _Tab)
            stream.serial(element);
        return;
    }

    switch (version)
    {
    case 0:
        // Nothing follows the version.
        break;
    case 1:
    {
        uint32 ignored = 0;
        stream.serial(ignored);
        readMaxSize(stream);
        const uint32 count = readCount(stream);
        for (uint32 k = 0; k < count; ++k)
        {
            T element{};
            stream.serial(element);
            _Tab.push_back(std::move(element));
        }
        // The elements are appended: an array that was not empty ends up with more than the record held.
        kvassertAs(_Tab.size() == count, "_Tab.size() == size");
        break;
    }
    case 2:
        // Nothing follows the version: the array keeps what it held.
        kvassert(0);
        break;
    case 3:
    {
        readMaxSize(stream);
        const uint32 count = readCount(stream);
        uint32 capacity = 0;
        stream.serial(capacity);
        readElements(stream, count, capacity);
        break;
    }
    case 4:
    {
        readMaxSize(stream);
        const uint32 count = readCount(stream);
        readElements(stream, count, _MaxSize);
        break;
    }
    default:
    {
        readMaxSize(stream);
        const uint32 count = readCount(stream);
        readElements(stream, count, count);
        break;
    }
    }
}

} // namespace KV3D
