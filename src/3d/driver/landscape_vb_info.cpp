/*
 * Caches raw pointers and byte offsets into a locked vertex buffer, so that landscape code can
 * reach vertex values directly. The far and tile types both start with bindCommon, which takes the
 * lock, and then add the values of their own. The pointers are meant for use until release, which
 * unlocks the buffer and clears them.
 */
#include "wyx/3d/driver/landscape_vb_info.h"

namespace KV3D
{

bool CLandscapeVBInfo::bindCommon(CVertexBuffer &buffer, bool useVertexProgram)
{
    VertexFormat = buffer.getVertexFormat();
    VertexSize = buffer.getVertexSize();
    // Format, size and count are filled in even for an empty buffer, which is then left unlocked.
    NumVertices = buffer.getNumVertices();
    if (NumVertices == 0)
        return false;

    buffer.lock(Accessor);
    // This pointer must be set before bindValue runs, since the others are computed from it. An
    // offset of 12 gives this address plus 12, which assumes that the position lies at offset 0.
    VertexCoordPointer = reinterpret_cast<uint8 *>(Accessor.getVertexCoordPointer());
    bindValue(CVertexBuffer::TexCoord0, TexCoordPointer0, TexCoordOff0);
    bindValue(CVertexBuffer::TexCoord1, TexCoordPointer1, TexCoordOff1);
    if (useVertexProgram)
    {
        bindValue(CVertexBuffer::TexCoord2, GeomInfoPointer, GeomInfoOff);
        bindValue(CVertexBuffer::TexCoord3, DeltaPosPointer, DeltaPosOff);
    }
    return true;
}

void CLandscapeVBInfo::releaseCommon()
{
    Accessor.unlock();
    VertexCoordPointer = TexCoordPointer0 = TexCoordPointer1 = GeomInfoPointer = DeltaPosPointer = nullptr;
}

void CLandscapeVBInfo::bindValue(CVertexBuffer::TValue valueId, uint8 *&pointer, uint32 &offset) const
{
    offset = Accessor.getParent()->getValueOffEx(valueId);
    pointer = VertexCoordPointer + offset;
}

void CLandscapeFarVBInfo::bindBuffer(CVertexBuffer &buffer, bool useVertexProgram)
{
    if (!bindCommon(buffer, useVertexProgram))
    {
        release();
    }
    else if (useVertexProgram)
    {
        // The transition value is optional, so it is tested first: getValueOffEx asserts that the
        // value exists.
        const bool hasTransition = buffer.hasValueEx(CVertexBuffer::TexCoord4);
        TransitionOff = hasTransition ? buffer.getValueOffEx(CVertexBuffer::TexCoord4) : 0;
        TransitionPointer = VertexCoordPointer + TransitionOff;
    }
    else
    {
        ColorPointer = reinterpret_cast<uint8 *>(Accessor.getColorPointer());
        // A null pointer means no colour, and getColorOff would assert.
        ColorOff = ColorPointer ? buffer.getColorOff() : 0;
    }
}

void CLandscapeFarVBInfo::release()
{
    releaseCommon();
    ColorPointer = TransitionPointer = nullptr;
}

void CLandscapeTileVBInfo::bindBuffer(CVertexBuffer &buffer, bool useVertexProgram)
{
    // The vertex programs take sets 2 and 3 for the geomorph.
    const auto thirdSet = useVertexProgram ? CVertexBuffer::TexCoord4 : CVertexBuffer::TexCoord2;
    if (bindCommon(buffer, useVertexProgram))
        bindValue(thirdSet, TexCoordPointer2, TexCoordOff2);
    else
        release();
}

void CLandscapeTileVBInfo::release()
{
    releaseCommon();
    TexCoordPointer2 = nullptr;
}

} // namespace KV3D
