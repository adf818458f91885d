/*
 * Builds the vertex buffers of the quad particles, one for each flag word in use, and keeps them
 * in a table indexed by that word. Each buffer has room for a whole batch of quads, a format
 * derived from its flags, and texture coordinates filled in once where they are not animated.
 */
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_quad.h"

namespace KV3D
{

std::array<std::unique_ptr<CVertexBuffer>, 32> CPSQuad::_VbTab;

namespace
{

/// The flag words that have a buffer: with or without colour, for each use of the two coordinate sets.
constexpr std::array<uint32, 7> UsedVBFlags{0, 2, 6, 10, 14, 26, 30};

} // namespace

void CPSQuad::buildVertexBuffers()
{
    for (const uint32 base : UsedVBFlags)
    {
        for (const uint32 flags : {base, base | VBCol})
        {
            auto buffer = std::make_unique<CVertexBuffer>("CPSQuad");
            uint32 format = CVertexBuffer::PositionFlag;
            if (flags & VBCol)
                format |= CVertexBuffer::PrimaryColorFlag;
            if (flags & (VBTex | VBTexAnimated))
                format |= CVertexBuffer::TexCoord0Flag;
            if (flags & (VBTex2 | VBTex2Animated))
                format |= CVertexBuffer::TexCoord1Flag;
            buffer->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
            buffer->setVertexFormat(format);
            buffer->setNumVertices(4 * QuadBatchSize);
            // An animated set gets its place in the format but no values here, so its coordinates
            // must be written before the buffer is drawn.
            if ((flags & VBTex) && !(flags & VBTexAnimated))
                SetupQuadVBTexCoords(*buffer, 0);
            if ((flags & VBTex2) && !(flags & VBTex2Animated))
                SetupQuadVBTexCoords(*buffer, 1);
            // The slot of a flag word that is not built here stays null; building again replaces
            // the earlier buffers.
            _VbTab[flags] = std::move(buffer);
        }
    }
}

void CPSQuad::SetupQuadVBTexCoords(CVertexBuffer &buffer, uint32 texCoordSet)
{
    kvassert(texCoordSet < 2);
    if (texCoordSet >= 2)
        return;
    CVertexBufferReadWrite access;
    buffer.lock(access);
    for (uint32 quad = 0; quad < QuadBatchSize; ++quad)
    {
        access.setTexCoord(4 * quad, texCoordSet, 0, 0);
        access.setTexCoord(4 * quad + 1, texCoordSet, 1, 0);
        access.setTexCoord(4 * quad + 2, texCoordSet, 1, 1);
        access.setTexCoord(4 * quad + 3, texCoordSet, 0, 1);
    }
}

} // namespace KV3D
