/*
 * Hands out vertex memory from a ring of buffers that share one format. After init, each round
 * goes through lock, unlock, activate and swapVBHard, which moves on to the next buffer and
 * permits a new lock. One accessor serves all the buffers, and a manager counts as initialised
 * while it has any buffer.
 */
#include "wyx/3d/driver/vertex_stream_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

void CVertexStreamManager::init(IDriver *driver, uint32 vertexFormat, uint32 maxVertices, uint32 numVB,
                                const std::string &name, bool allowVolatile)
{
    kvassert(driver);
    // Comes before the checks, so that init may be called again, and a call with a zero count
    // leaves the manager empty.
    release();
    if (!driver || numVB == 0 || maxVertices == 0)
        return;

    const bool useVolatile = allowVolatile && driver->supportVolatileVertexBuffers();
    // A volatile manager has one buffer whatever numVB says, while _NumVB keeps the number asked
    // for. The ring must therefore be measured by _VB.size().
    _VB.resize(useVolatile ? 1 : numVB);
    for (size_t index = 0; index < _VB.size(); ++index)
    {
        CVertexBuffer &buffer = _VB[index];
        buffer.setVertexFormat(vertexFormat);
        for (uint32 stage = 0; stage < CVertexBuffer::MaxStage; ++stage)
            buffer.setUVRouting(stage, 0);
        buffer.setNumVertices(maxVertices);
        buffer.setPreferredMemory(useVolatile ? CVertexBuffer::AGPVolatile : CVertexBuffer::AGPPreferred, false);
        buffer.setName(name + (useVolatile ? "Volatile" : std::to_string(index)));
    }

    _Driver = driver;
    _NumVB = numVB;
    _VertexSize = _VB.front().getVertexSize();
    _MaxVertices = maxVertices;
}

void CVertexStreamManager::release()
{
    // The accessor lets go before the buffer it may be bound to is destroyed.
    _VBA.unlock();
    _VB.clear();
    _Driver.release();
    _NumVB = _CurrentVB = _VertexSize = _MaxVertices = 0;
    _LockDone = false;
}

uint8 *CVertexStreamManager::lock()
{
    KV_TIMED_SCOPE("KV3D_VertexStreamManager_lock");
    if (!checkInitOk())
        return nullptr;
    // Only one lock is allowed between swaps. The flag outlasts unlock, so isBRGA may still be
    // asked afterwards.
    kvassert(!_LockDone);
    _LockDone = true;
    _VB[_CurrentVB].lock(_VBA);
    return reinterpret_cast<uint8 *>(_VBA.getVertexCoordPointer());
}

void CVertexStreamManager::unlock(uint32 verticesWritten)
{
    KV_TIMED_SCOPE("KV3D_VertexStreamManager_unlock");
    kvassert(_LockDone);
    // Must come before the unlock, because touchVertices does nothing on an unbound accessor.
    if (checkInitOk() && _VBA.getParent())
        _VBA.touchVertices(0, verticesWritten);
    _VBA.unlock();
}

void CVertexStreamManager::activate()
{
    KV_TIMED_SCOPE("KV3D_VertexStreamManager_activate");
    if (checkInitOk() && _Driver)
        _Driver->activeVertexBuffer(_VB[_CurrentVB]);
}

void CVertexStreamManager::swapVBHard()
{
    _LockDone = false;
    // With three buffers, 2 is followed by 0; with a single one the index stays 0.
    if (checkInitOk())
        _CurrentVB = (_CurrentVB + 1) % _VB.size();
}

bool CVertexStreamManager::isBRGA() const
{
    kvassert(_LockDone);
    return checkInitOk() && _VB[_CurrentVB].getVertexColorFormat() == CVertexBuffer::BGRA;
}

bool CVertexStreamManager::checkInitOk() const
{
    kvassertAs(!_VB.empty(), "_InitOk");
    return !_VB.empty();
}

} // namespace KV3D
