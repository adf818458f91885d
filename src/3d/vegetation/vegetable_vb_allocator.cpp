/*
 * Hands out vertex ids in a growing system-memory buffer, _VBSoft, and mirrors it in _VBHard while
 * the driver allows that and the vertex count stays within a limit. After init, updateDriver has
 * to supply a driver before allocateVertex can grow the buffers. Between lockBuffer and
 * unlockBuffer, flushVertex carries single vertices from the soft buffer to the mirror; activate
 * binds whichever buffer serves, with both unlocked. Growth, a new driver or a lost mirror all go
 * through allocateVertexBufferAndFillVBHard, which rebuilds the mirror from _VBSoft.
 */
#include "wyx/3d/vegetation/vegetable_vb_allocator.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/program.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cstring>

namespace KV3D
{

namespace
{

constexpr uint32 FirstGrowth = 4048;
constexpr uint32 LaterGrowth = 1024;

/// Mirrored vertices are drawn with 16-bit indices.
constexpr uint32 MostHardVertices = 1 << 16;

} // namespace

void CVegetableVBAllocator::init(TVBType type, uint32 maxVertexInBufferHard)
{
    // This also forgets the driver, so updateDriver must be called again after every init.
    clear();
    _Type = type;
    _MaxVertexInBufferHard = std::min(maxVertexInBufferHard, MostHardVertices);
    setupVBFormat();
}

void CVegetableVBAllocator::setupVBFormat()
{
    // The unlit vertex programs read a fourth component: the wind's push is scaled by v[0].w, and
    // the distance fade starts from v[9].w. The lighted program uses neither.
    const CVertexBuffer::TType bendType = _Type == VBTypeLighted ? CVertexBuffer::Float3 : CVertexBuffer::Float4;
    _VBSoft.clearValueEx();
    _VBSoft.addValueEx(CVertexBuffer::Position, bendType);
    if (_Type == VBTypeLighted)
        _VBSoft.addValueEx(CVertexBuffer::Normal, CVertexBuffer::Float3);
    _VBSoft.addValueEx(CVertexBuffer::TexCoord1, bendType);
    _VBSoft.addValueEx(CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4);
    _VBSoft.addValueEx(CVertexBuffer::SecondaryColor, CVertexBuffer::UChar4);
    _VBSoft.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float2);
    _VBSoft.addValueEx(CVertexBuffer::TexCoord2, CVertexBuffer::Float3);
    _VBSoft.initEx();
    // This is the only copy that can be read, so it must outlive any driver that draws from it.
    _VBSoft.setPreferredMemory(CVertexBuffer::RAMPreferred, true);
}

void CVegetableVBAllocator::clear()
{
    deleteVertexBufferHard();
    _Vertices.clear();
    _VBSoft.deleteAllVertices();
    _Driver = nullptr;
    _VBHardOk = false;
}

void CVegetableVBAllocator::updateDriver(IDriver *driver)
{
    kvassert(driver && !_VBHard.isLocked());
    if (!driver)
        return;
    // A mirror that has capacity but is no longer resident must be rebuilt even if the driver is
    // the same.
    const bool mirrorLost = _VBHard.getCapacity() > 0 && !_VBHard.isResident();
    if (_Driver == driver && !mirrorLost)
        return;

    deleteVertexBufferHard();
    _Driver = driver;
    // Until the buffers are next allocated, this only says that a mirror may be made; afterwards
    // it says that one exists.
    _VBHardOk =
        _MaxVertexInBufferHard > 0 && driver->supportHardwareVertexBuffers() && !driver->prefersRamVertexBuffers();
    kvassert(_Driver->supportVertexProgram(CVertexProgram::wyxvp));

    _VBSoft.releaseDriverCopy();
    _VBSoft.setVertexColorFormat(driver->getVertexColorFormat());
    if (_VBSoft.getNumVertices() > 0)
        allocateVertexBufferAndFillVBHard(_VBSoft.getNumVertices());
}

void CVegetableVBAllocator::lockBuffer()
{
    unlockBuffer();
    if (!_VBHardOk)
        return;
    _VBHard.lock(_HardLock);
    _VBSoft.lock(_SoftLock);
}

void CVegetableVBAllocator::unlockBuffer()
{
    _HardLock.unlock();
    _SoftLock.unlock();
}

uint32 CVegetableVBAllocator::allocateVertex()
{
    if (!_Vertices.hasFree())
        grow();
    return _Vertices.take();
}

void CVegetableVBAllocator::grow()
{
    const uint32 oldCount = _VBSoft.getNumVertices();
    uint32 newCount = oldCount + (oldCount == 0 ? FirstGrowth : LaterGrowth);
    // Growth stops once exactly at the limit, to use the mirror in full before giving it up. With
    // a limit of 5000 the counts go 0, 4048, 5000 (cut from 5072), then 6024, which drops the
    // mirror.
    if (oldCount < _MaxVertexInBufferHard)
        newCount = std::min(newCount, _MaxVertexInBufferHard);

    allocateVertexBufferAndFillVBHard(newCount);
    _Vertices.grow(newCount);
}

// Only the id is given back: neither buffer shrinks or is written to.
void CVegetableVBAllocator::deleteVertex(uint32 vid)
{
    const CFreeIdList::TRelease released = _Vertices.release(vid);
    kvassertAs(released != CFreeIdList::OutOfRange, "vid<_NumVerticesAllocated");
    kvassertAs(released != CFreeIdList::AlreadyFree, "!_VertexInfos[vid].Free");
}

void CVegetableVBAllocator::flushVertex(uint32 vid)
{
    if (!_VBHardOk)
        return;
    kvassert(_VBHard.getNumVertices() && _VBHard.isLocked() && _VBSoft.isLocked());
    if (vid < _VBHard.getNumVertices())
        copyToHard(vid, 1);
}

void CVegetableVBAllocator::copyToHard(uint32 first, uint32 count)
{
    const CVertexBufferRead source(_VBSoft);
    const CVertexBufferReadWrite mirror(_VBHard);
    std::memcpy(mirror.getVertexCoordPointer(first), source.getVertexCoordPointer(first),
                size_t{count} * _VBSoft.getVertexSize());
}

void CVegetableVBAllocator::activate()
{
    kvassert(_Driver);
    kvassert(!_VBHard.isLocked());
    kvassert(!_VBSoft.isLocked());
    if (_Driver)
        _Driver->activeVertexBuffer(_VBHard.getNumVertices() > 0 ? _VBHard : _VBSoft);
}

void CVegetableVBAllocator::allocateVertexBufferAndFillVBHard(uint32 numVertices)
{
    kvassert(_Driver);
    // Has to be read before unlockBuffer, so that a caller in the middle of a locked session gets
    // its locks back after the resize.
    const bool wasLocked = _VBHard.isLocked();
    unlockBuffer();
    _VBSoft.setNumVertices(numVertices);

    if (!_Driver || numVertices > _MaxVertexInBufferHard)
        deleteVertexBufferHard();
    else if (_VBHardOk && _VBHard.getNumVertices() == 0)
        createVertexBufferHard();
    // Must be set before lockBuffer, which tests it: if the mirror was just dropped, nothing is
    // locked again.
    _VBHardOk = _VBHard.getNumVertices() > 0;

    if (wasLocked)
        lockBuffer();
    if (_VBHardOk)
        copyToHard(0, numVertices);
}

void CVegetableVBAllocator::createVertexBufferHard()
{
    // Taking over the whole soft buffer gives both the same vertex layout, which the raw memcpy in
    // copyToHard relies on.
    _VBHard = _VBSoft;
    _VBHard.setName("VegetableVB");
    _VBHard.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
    // Sized to the limit at once, so later growth within it needs no new mirror.
    _VBHard.setNumVertices(_MaxVertexInBufferHard);

    // Binding makes the driver place the buffer, so its residence and location can only be checked
    // afterwards.
    const bool taken = _Driver->activeVertexBuffer(_VBHard);
    kvassertAs(taken, "_Driver->activeVertexBuffer (_VBHard)");
    kvassert(_VBHard.isResident());
    // A second copy in system memory would gain nothing.
    if (!_VBHard.isResident() || _VBHard.getLocation() == CVertexBuffer::RAMResident)
        deleteVertexBufferHard();
}

void CVegetableVBAllocator::deleteVertexBufferHard()
{
    unlockBuffer();
    _VBHard.deleteAllVertices();
}

} // namespace KV3D
