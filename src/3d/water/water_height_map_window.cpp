// Where the simulated window lies in the buffers, and moving it.

#include "wyx/3d/water/water_height_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace KV3D
{

// Gives the corner that the buffers use now. _NewUserPos may already differ, and counts only once
// updateUserPos has run.
void CWaterHeightMap::getAppliedUserPos(sint32 &x, sint32 &y) const
{
    x = static_cast<sint32>(_UserPos.X);
    y = static_cast<sint32>(_UserPos.Y);
}

// Rounds down to a multiple of the window size, below zero too: with size 8, -3 has the remainder
// 5 and gives -8. The corner is thus less than one size from its origin, so the window fits into
// buffers two sizes wide.
CWaterHeightMap::CCell CWaterHeightMap::getOrigin(const CCell &corner) const
{
    const sint64 size = _Size;
    const auto roundDown = [size](sint64 value) { return value - (value % size + size) % size; };
    return {roundDown(corner.X), roundDown(corner.Y)};
}

size_t CWaterHeightMap::getIndex(const CCell &cell) const
{
    const CCell inBuffer = cell - getOrigin(_UserPos);
    return inBuffer.Y * getStride() + inBuffer.X;
}

// With size 8, a move from X 6 to 9 takes the origin from 0 to 8. Five columns are kept, copied
// from buffer column 9 to 1, and columns 6 to 8 are cleared as new.
void CWaterHeightMap::updateUserPos()
{
    const sint64 size = _Size;
    const CCell move = _NewUserPos - _UserPos;
    const CCell oldOrigin = getOrigin(_UserPos);
    const CCell newOrigin = getOrigin(_NewUserPos);
    const CCell overlap{std::max(_UserPos.X, _NewUserPos.X), std::max(_UserPos.Y, _NewUserPos.Y)};
    const sint64 keptWidth = size - std::abs(move.X);
    const sint64 keptHeight = size - std::abs(move.Y);
    const CCell window = _NewUserPos - newOrigin;
    _UserPos = _NewUserPos;

    if (keptWidth <= 0 || keptHeight <= 0)
    {
        clearRectInAllBuffers(window, size, size);
        return;
    }
    // Under an unchanged origin a cell keeps its index, so nothing has to be copied.
    if (newOrigin != oldOrigin)
        for (TBuffer &buffer : _Maps)
            makeCpy(buffer, overlap - newOrigin, overlap - oldOrigin, keptWidth, keptHeight);
    clearRectInAllBuffers({window.X + (move.X > 0 ? keptWidth : 0), window.Y}, size - keptWidth, size);
    clearRectInAllBuffers({window.X, window.Y + (move.Y > 0 ? keptHeight : 0)}, size, size - keptHeight);
}

// propagate reads these cells as neighbours but does not write them, so zeroing them holds the
// edge of the water still.
void CWaterHeightMap::clearWindowBorder(TBuffer &buffer) const
{
    const sint64 size = _Size;
    const CCell window = _UserPos - getOrigin(_UserPos);
    for (const sint64 offset : {sint64{0}, size - 1})
    {
        clearArea(buffer, {window.X, window.Y + offset}, size, 1);
        clearArea(buffer, {window.X + offset, window.Y}, 1, size);
    }
}

/// The area lies within a window, and so within the buffer.
void CWaterHeightMap::clearArea(TBuffer &buffer, const CCell &corner, sint64 width, sint64 height) const
{
    for (sint64 row = corner.Y; row < corner.Y + height; ++row)
        std::fill_n(buffer.begin() + row * getStride() + corner.X, width, 0.f);
}

void CWaterHeightMap::clearRectInAllBuffers(const CCell &corner, sint64 width, sint64 height)
{
    for (TBuffer &buffer : _Maps)
        clearArea(buffer, corner, width, height);
}

/// The two areas may overlap.
void CWaterHeightMap::makeCpy(TBuffer &buffer, const CCell &to, const CCell &from, sint64 width, sint64 height) const
{
    for (sint64 done = 0; done < height; ++done)
    {
        // Going from row 2 to row 4, the last row must go first, or row 4 would be overwritten
        // before it is read.
        const sint64 row = from.Y < to.Y ? height - 1 - done : done;
        std::memmove(&buffer[(to.Y + row) * getStride() + to.X], &buffer[(from.Y + row) * getStride() + from.X],
                     width * sizeof(float));
    }
}

} // namespace KV3D
