#pragma once

#include "wyx/3d/driver/driver_infos.h"

#include <vector>

namespace KV3D
{

/// For drivers that draw from system memory: their copy of a vertex or an index buffer, handed back when they go.
template <class TInfos, class TBuffer>
class CRamBufferCopy final : public TInfos
{
public:
    /// Returns the buffer's copy, made or refreshed as need be. The driver and the buffer share its ownership.
    static TInfos *makeResident(IDriver &driver, TBuffer &buffer, uint32 elementSize,
                                typename TBuffer::TLocation location = TBuffer::RAMResident)
    {
        if (!buffer.isResident())
        {
            new CRamBufferCopy(driver, buffer, elementSize);
            buffer.setLocation(location);
        }
        buffer.fillBuffer();
        buffer.resetTouchFlags();
        return static_cast<TInfos *>(buffer.DrvInfos.get());
    }

    ~CRamBufferCopy() override
    {
        if (!_Buffer || _Buffer->DrvInfos.get() != this)
            return;
        // A lock open on these bytes keeps them, so that the addresses its user holds stay valid until it ends.
        _Buffer->keepLockedBytes(std::move(_Bytes));
        _Buffer->setLocation(TBuffer::NotResident);
    }

    uint8 *lock(uint32, uint32, bool) override { return _Bytes.data(); }
    void unlock(uint32, uint32) override {}

private:
    CRamBufferCopy(IDriver &driver, TBuffer &buffer, uint32 elementSize)
        : TInfos(driver, buffer), _Buffer(&buffer), _Bytes(size_t{buffer.getCapacity()} * elementSize)
    {
    }

    KVMISC::CWeakRefPtr<TBuffer> _Buffer;
    std::vector<uint8> _Bytes;
};

} // namespace KV3D
