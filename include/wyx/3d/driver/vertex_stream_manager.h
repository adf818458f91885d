#pragma once

#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

#include <string>
#include <vector>

namespace KV3D
{

class IDriver;

/// Room for vertices that are written anew in every frame, without waiting for the graphics card: a ring of buffers,
/// or one that the driver renews itself. Each use is `lock`, write, `unlock`, `activate`, draw, `swapVBHard`.
class CVertexStreamManager
{
public:
    CVertexStreamManager() = default;
    CVertexStreamManager(const CVertexStreamManager &) = delete;
    ~CVertexStreamManager() { release(); }

    /// Without buffers or vertices the stream stays unusable. Every stage is fed from the first texture coordinates.
    void init(IDriver *driver, uint32 vertexFormat, uint32 maxVertices, uint32 numVB, const std::string &name,
              bool allowVolatile = false);
    void release();

    /// Null before `init`, and once the driver is gone.
    IDriver *getDriver() const { return _Driver; }
    uint32 getVertexSize() const { return _VertexSize; }
    uint32 getMaxVertices() const { return _MaxVertices; }
    uint32 getNumVB() const { return _NumVB; }

    /// The first vertex; null for an unusable stream.
    uint8 *lock();
    void unlock(uint32 verticesWritten);
    void activate();
    void swapVBHard();

    /// Between `lock` and `unlock`: whether colours are written blue first.
    bool isBRGA() const;

private:
    bool checkInitOk() const;

    CWeakRefPtr<IDriver> _Driver;
    /// The ring, or the volatile buffer alone.
    std::vector<CVertexBuffer> _VB;
    CVertexBufferReadWrite _VBA;
    uint32 _NumVB = 0;
    uint32 _CurrentVB = 0;
    uint32 _VertexSize = 0;
    uint32 _MaxVertices = 0;
    bool _LockDone = false;
};

} // namespace KV3D
