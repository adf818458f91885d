#pragma once

#include "wyx/3d/driver/vertex_buffer.h"

namespace KV3D
{

class CMaterial;
class IDriver;

class URenderStringBuffer
{
public:
    virtual ~URenderStringBuffer() = default;
};

/// Collects the letters of many strings, so that they cost one draw. A flush empties it and keeps its storage.
class CRenderStringBuffer final : public URenderStringBuffer
{
public:
    /// Position, texture coordinates and colour.
    CVertexBuffer Quads{"CRenderStringBuffer"};
    uint32 NumQuads = 0;

    CRenderStringBuffer();

    /// Draws over the picture, in pixels of the window. This replaces the driver's matrices.
    void flush(IDriver &driver, CMaterial &fontMaterial);
    /// Draws in depth, with the matrices that the driver holds.
    void flushUnProjected(IDriver &driver, CMaterial &fontMaterial, bool zWrite);

private:
    void draw(IDriver &driver, CMaterial &fontMaterial);
};

} // namespace KV3D
