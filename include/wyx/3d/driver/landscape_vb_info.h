#pragma once

#include "wyx/3d/driver/vertex_buffer.h"

namespace KV3D
{

/// Holds a write lock on one of the landscape's vertex buffers, with the address of each value of vertex 0, so that
/// thousands of vertices are written without the accessor. Addresses are null while unbound; offsets are in bytes.
class CLandscapeVBInfo
{
public:
    CVertexBufferReadWrite Accessor;
    uint32 VertexFormat = 0;
    uint32 VertexSize = 0;
    uint32 NumVertices = 0;

    uint8 *VertexCoordPointer = nullptr;
    uint8 *TexCoordPointer0 = nullptr;
    uint8 *TexCoordPointer1 = nullptr;
    uint32 TexCoordOff0 = 0;
    uint32 TexCoordOff1 = 0;

    // With vertex programs only: the geomorph factors, and the way from the start position to the end position.
    uint8 *GeomInfoPointer = nullptr;
    uint8 *DeltaPosPointer = nullptr;
    uint32 GeomInfoOff = 0;
    uint32 DeltaPosOff = 0;

protected:
    /// False for a buffer without vertices, which is not locked.
    bool bindCommon(CVertexBuffer &buffer, bool useVertexProgram);
    void releaseCommon();
    void bindValue(CVertexBuffer::TValue valueId, uint8 *&pointer, uint32 &offset) const;
};

class CLandscapeFarVBInfo : public CLandscapeVBInfo
{
public:
    void bindBuffer(CVertexBuffer &buffer, bool useVertexProgram);
    void release();

    /// Without vertex programs; null when the format has no colour.
    uint8 *ColorPointer = nullptr;
    uint32 ColorOff = 0;

    /// With vertex programs: the distances of the far transition. The offset is 0 when the format lacks them.
    uint8 *TransitionPointer = nullptr;
    uint32 TransitionOff = 0;
};

class CLandscapeTileVBInfo : public CLandscapeVBInfo
{
public:
    void bindBuffer(CVertexBuffer &buffer, bool useVertexProgram);
    void release();

    uint8 *TexCoordPointer2 = nullptr;
    uint32 TexCoordOff2 = 0;
};

} // namespace KV3D
