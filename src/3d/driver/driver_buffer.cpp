/*
 * Holds an array of equal-sized elements in system memory, in the driver's memory or in both, and
 * moves it between them. setLocation sends the data to the driver and takeFromDriver brings it
 * back. Changes of capacity, element size or preferred memory go through releaseDriverCopy, which
 * brings the data back and then drops the driver's object. Locks are counted and share one
 * pointer, _LockedBuffer, which followLock updates when the data moves under an open lock. assign
 * and reserve need an unlocked buffer.
 */
#include "wyx/3d/driver/driver_buffer.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

CDriverBuffer::CDriverBuffer(const CKind &kind, uint32 elementSize, std::string name)
    : _ElementSize(elementSize), _Name(std::move(name)), _Kind(kind)
{
}

CDriverBuffer::~CDriverBuffer()
{
    deleteDriverInfos();
}

void CDriverBuffer::assign(const CDriverBuffer &source)
{
    checkUnlocked();
    std::vector<uint8> scratch;
    // The content comes at the source's full capacity, from wherever it is, and the source stays
    // where it was.
    const std::span<const uint8> content = source.readContent(scratch);
    _SystemCopy.assign(content.begin(), content.end());
    deleteDriverInfos();

    _ElementSize = source._ElementSize;
    _Count = source._Count;
    _Capacity = source._Capacity;
    _PreferredMemory = source._PreferredMemory;
    _KeepLocalMemory = source._KeepLocalMemory;
    setLocation(NotResident);
}

void CDriverBuffer::checkUnlocked() const
{
    kvassertMessage(!isLocked(), "%s", _Kind.IsLockedText);
}

void CDriverBuffer::reserve(uint32 count)
{
    checkUnlocked();
    if (count == _Capacity)
        return;
    // The new capacity is set first, because takeFromDriver sizes the system copy by it. Going
    // from 100 elements of 16 bytes to 60 leaves a system copy of 960 bytes.
    _Capacity = count;
    _Count = std::min(_Count, count);
    releaseDriverCopy();
}

void CDriverBuffer::setCount(uint32 count)
{
    // Growing past the capacity reallocates to exactly this count, while a smaller count keeps the
    // memory.
    if (_Capacity < count)
        reserve(count);
    if (count != _Count)
        _InternalFlags |= TouchedCount;
    _Count = count;
}

void CDriverBuffer::deleteAll()
{
    if (_Capacity == 0)
        return;
    reserve(0);
    _SystemCopy.shrink_to_fit();
    followLock();
}

void CDriverBuffer::setElementSize(uint32 size)
{
    _ElementSize = size;
    _Count = 0;
    // The existing bytes are recounted in new elements, rounded down: 100 bytes at size 12 give a
    // capacity of 8, and 96 bytes stay.
    _Capacity = size != 0 ? static_cast<uint32>(_SystemCopy.size() / size) : 0;
    releaseDriverCopy();
}

void CDriverBuffer::setPreferredMemory(TPreferredMemory memory, bool keepLocalMemory)
{
    if (memory == _PreferredMemory && keepLocalMemory == _KeepLocalMemory)
        return;
    // The old settings say where the data is now.
    releaseDriverCopy();
    _PreferredMemory = memory;
    _KeepLocalMemory = keepLocalMemory;
}

void CDriverBuffer::addLock(uint32 first, uint32 last, bool readOnly) const
{
    // Inner locks reuse the pointer of the outermost one, so they can't choose a range and must
    // pass zeros.
    if (_LockCounter++ != 0)
    {
        kvassertAs(first == 0 && last == 0, "(first==0)&&(last==0)");
    }
    else if (locksReachDriver())
    {
        if (readOnly)
            KV_CHECK(_Location == RAMResident, "_Location==RAMResident", "%s", _Kind.WriteOnlyText);
        // A last of 0 stands for the current count.
        _LockedBuffer = DrvInfos->lock(toDriverUnits(first), toDriverUnits(last != 0 ? last : _Count), readOnly);
    }
    else
    {
        _SystemCopy.resize(getByteSize(_Capacity));
        _LockedBuffer = _SystemCopy.empty() ? nullptr : _SystemCopy.data();
    }
}

void CDriverBuffer::unlock(uint32 /*first*/, uint32 /*last*/) const
{
    KV_CHECK(isLocked(), "_LockCounter!=0", "%s", _Kind.NotLockedText);
    if (isLocked())
    {
        kvassertAs(checkLockedBuffer() || _Capacity == 0, _Kind.LockedAddressCheck);
        --_LockCounter;
    }
    if (isLocked())
        return;
    if (locksReachDriver())
        DrvInfos->unlock(0, 0);
    _LockedBuffer = nullptr;
    if (_LockedBytesKept.empty())
        return;
    // Bytes kept aside during the lock hold what was written through it. If the buffer has left
    // the driver meanwhile, they go to the system copy, cut to its size.
    if (!isResident())
    {
        _SystemCopy.resize(getByteSize(_Capacity));
        std::copy_n(_LockedBytesKept.data(), std::min(_LockedBytesKept.size(), _SystemCopy.size()), _SystemCopy.data());
    }
    _LockedBytesKept = std::vector<uint8>();
}

std::span<const uint8> CDriverBuffer::readContent(std::vector<uint8> &scratch) const
{
    if (!locksReachDriver())
    {
        _SystemCopy.resize(getByteSize(_Capacity));
        return _SystemCopy;
    }

    // A volatile buffer sends just its used elements to the driver, so the rest of scratch stays
    // zero.
    const uint32 held = isVolatile() ? _Count : _Capacity;
    scratch.assign(getByteSize(_Capacity), 0);
    const uint8 *bytes = isLocked() ? _LockedBuffer : DrvInfos->lock(0, toDriverUnits(held), true);
    std::copy_n(bytes, getByteSize(held), scratch.data());
    if (!isLocked())
        DrvInfos->unlock(0, 0);
    return scratch;
}

void CDriverBuffer::setLocation(TLocation location)
{
    if (location == NotResident || _Location != NotResident)
        takeFromDriver();
    if (location == NotResident)
        return;

    kvassert(DrvInfos);
    if (!DrvInfos)
        return;
    // Recorded because capacity and element size may change before takeFromDriver reads the data
    // back, while the driver's copy still has the old layout.
    _ResidentCount = isVolatile() ? _Count : _Capacity;
    _ResidentElementSize = _ElementSize;
    sendToDriver(_ResidentCount, 0);
    if (_PreferredMemory != StaticPreferred && !_KeepLocalMemory)
        _SystemCopy = std::vector<uint8>();
    _InternalFlags = 0;
    _Location = location;
    followLock();
}

void CDriverBuffer::takeFromDriver()
{
    // A lock open on the driver's copy is given back to it here, and reopened on the system copy below.
    const bool lockedInDriver = isLocked() && locksReachDriver();
    _SystemCopy.resize(getByteSize(_Capacity));
    if (_Location == RAMResident && !isVolatile() && locksReachDriver())
    {
        const size_t residentBytes = size_t{_ResidentCount} * _ResidentElementSize;
        // Kinds differ in the unit of a lock range: 100 elements of 12 bytes are locked as 1200 or
        // as 100.
        const uint32 range = _Kind.RangesInBytes ? static_cast<uint32>(residentBytes) : _ResidentCount;
        const uint8 *bytes = lockedInDriver ? _LockedBuffer : DrvInfos->lock(0, range, true);
        std::copy_n(bytes, std::min(residentBytes, _SystemCopy.size()), _SystemCopy.data());
        if (!lockedInDriver)
            DrvInfos->unlock(0, 0);
    }
    if (lockedInDriver)
        DrvInfos->unlock(0, 0);
    _Location = NotResident;
    _ResidentCount = 0;
    _InternalFlags = TouchedAll;
    followLock();
}

void CDriverBuffer::followLock() const
{
    if (!isLocked())
        return;
    // Kept bytes come before both copies, because unlock takes the written data from them.
    if (!_LockedBytesKept.empty())
        _LockedBuffer = _LockedBytesKept.data();
    else if (locksReachDriver())
        _LockedBuffer = DrvInfos->lock(0, toDriverUnits(_Count), false);
    else
        _LockedBuffer = _SystemCopy.empty() ? nullptr : _SystemCopy.data();
}

void CDriverBuffer::sendToDriver(uint32 count, uint32 unlockedCount)
{
    uint8 *bytes = DrvInfos->lock(0, toDriverUnits(count), false);
    std::copy_n(_SystemCopy.data(), getByteSize(count), bytes);
    DrvInfos->unlock(0, toDriverUnits(unlockedCount));
}

void CDriverBuffer::fillBuffer()
{
    // Without a kept local copy the system copy may have been freed, so there would be nothing to
    // send.
    if (DrvInfos && _KeepLocalMemory)
        sendToDriver(_Count, _Count);
}

void CDriverBuffer::releaseDriverCopy()
{
    takeFromDriver();
    deleteDriverInfos();
}

void CDriverBuffer::keepLockedBytes(std::vector<uint8> &&bytes)
{
    if (isLocked() && locksReachDriver())
        _LockedBytesKept = std::move(bytes);
}

void CDriverBuffer::deleteDriverInfos()
{
    if (DrvInfos)
        DrvInfos->forgetBuffer();
    DrvInfos.kill();
}

} // namespace KV3D
