#pragma once

#include "wyx/3d/driver/driver_infos.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/types.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

/// What vertex and index buffers have in common: an array of equal elements that lives in system memory until a driver
/// takes it, and that is reached through nested locks wherever it lives. One thread uses a buffer at a time.
///
/// Any change of format, capacity or preferred memory takes the data back from the driver. Only `RAMResident` data
/// that is not volatile survives that, unless a system copy was kept.
class CDriverBuffer : public KVMISC::CRefCount
{
public:
    enum TPreferredMemory : sint32
    {
        RAMPreferred,
        AGPPreferred,
        StaticPreferred, ///< The system copy is always kept.
        RAMVolatile,     ///< Volatile buffers are refilled before each use and never read back.
        AGPVolatile
    };

    enum TLocation
    {
        RAMResident,
        AGPResident,
        VRAMResident,
        NotResident
    };

    static constexpr uint16 TouchedCount = 0x0002;
    static constexpr uint16 TouchedAll = 0xFFFF;

    ~CDriverBuffer() override;

    uint32 getCapacity() const { return _Capacity; }
    /// Sets the capacity to exactly `count`, dropping the elements beyond it.
    void reserve(uint32 count);

    /// With `keepLocalMemory`, locks always reach the system copy and the driver's follows through `fillBuffer`.
    void setPreferredMemory(TPreferredMemory memory, bool keepLocalMemory);
    TPreferredMemory getPreferredMemory() const { return _PreferredMemory; }
    bool getKeepLocalMemory() const { return _KeepLocalMemory; }

    TLocation getLocation() const { return _Location; }
    /// Turns false as soon as the driver drops its copy, whatever the location says.
    bool isResident() const { return _Location != NotResident && DrvInfos; }

    void setName(std::string name) { _Name = std::move(name); }
    const std::string &getName() const { return _Name; }

    bool isLocked() const { return _LockCounter != 0; }
    /// Whether the elements may be addressed. An empty buffer always passes.
    bool checkLockedBuffer() const { return _LockedBuffer || (!isResident() && _SystemCopy.empty()); }
    /// Releases one level of locking. The accessors call it themselves.
    void unlock(uint32 first = 0, uint32 last = 0) const;

    // For the driver.

    /// Moves the data to `DrvInfos`, or back from it with `NotResident`.
    void setLocation(TLocation location);
    /// Refreshes the driver's copy of a buffer that keeps local memory.
    void fillBuffer();
    void releaseDriverCopy();
    /// Takes the bytes of a driver copy that goes while a lock still points into them. They stay where they are until
    /// the last unlock, which gives what was written into them to the system copy.
    void keepLockedBytes(std::vector<uint8> &&bytes);
    uint16 getTouchFlags() const { return _InternalFlags; }
    void resetTouchFlags() { _InternalFlags = 0; }

    KVMISC::CWeakRefPtr<IBufferDrvInfos> DrvInfos;

protected:
    /// What sets the two kinds of buffer apart.
    struct CKind
    {
        bool RangesInBytes;
        const char *IsLockedText;
        const char *NotLockedText;
        const char *WriteOnlyText;
        const char *LockedAddressCheck;
    };

    CDriverBuffer(const CKind &kind, uint32 elementSize, std::string name);
    CDriverBuffer(const CDriverBuffer &) = delete;

    /// Takes all but the name, and ends up not resident.
    void assign(const CDriverBuffer &source);

    /// Reports a buffer that is locked.
    void checkUnlocked() const;
    void setCount(uint32 count);
    void deleteAll();
    /// Keeps the bytes of the system copy as spare capacity, and leaves no element in use.
    void setElementSize(uint32 size);

    void addLock(uint32 first, uint32 last, bool readOnly) const;

    /// The whole capacity, fetched into `scratch` when the driver holds it.
    std::span<const uint8> readContent(std::vector<uint8> &scratch) const;

    uint32 _ElementSize;
    uint32 _Count = 0;
    uint32 _Capacity = 0;
    /// Mutable because a lock makes it anew when a driver has gone with the only copy.
    mutable std::vector<uint8> _SystemCopy;
    mutable uint8 *_LockedBuffer = nullptr;
    /// The bytes of a driver copy that went while locked, which the lock's addresses still reach.
    mutable std::vector<uint8> _LockedBytesKept;
    TPreferredMemory _PreferredMemory = RAMPreferred;
    std::string _Name;

private:
    bool isVolatile() const { return _PreferredMemory == RAMVolatile || _PreferredMemory == AGPVolatile; }
    bool locksReachDriver() const { return isResident() && !_KeepLocalMemory; }
    size_t getByteSize(uint32 count) const { return size_t{count} * _ElementSize; }
    uint32 toDriverUnits(uint32 count) const { return _Kind.RangesInBytes ? count * _ElementSize : count; }
    void takeFromDriver();
    /// Points a lock held across a move of the elements at where they now are, so that its accessors never reach
    /// memory that was freed with a resize, a copy or the driver's copy.
    void followLock() const;
    void sendToDriver(uint32 count, uint32 unlockedCount);
    void deleteDriverInfos();

    const CKind &_Kind;
    uint16 _InternalFlags = 0;
    mutable sint32 _LockCounter = 0;
    TLocation _Location = NotResident;
    /// What the driver was given; the buffer may have been resized or reformatted by the time it is taken back.
    uint32 _ResidentCount = 0;
    uint32 _ResidentElementSize = 0;
    bool _KeepLocalMemory = false;
};

} // namespace KV3D
