/*
 * Keeps a rectangle of land cells in one array, row after row, and gives access to them by signed
 * coordinates. Getters and setters go through findCell, which turns a position into an index or
 * null: a missing cell makes a getter return a fallback value and a setter return false. placeCell
 * widens the rectangle through reshape when it finds no cell at its position. The index is derived
 * from the bounds, so bounds and array have to change together. serial stores the bounds and then
 * the cells, and converts cells kept in the layout of version 0.
 */
#include "wyx/plor/land_region.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <utility>

namespace KVPLOR
{

using KVMISC::IStream;

namespace
{

constexpr uint8 SideCount = 4;

/// What the count in a file can express.
constexpr uint64 MaxCellCount = 0x7FFFFFFF;

const std::string &outOfBoundsName()
{
    // Static because nameAt returns a reference to it, which has to outlive the call.
    static const std::string name = "< OOB >";
    return name;
}

/// The number of values from `min` to `max` inclusive.
uint64 extent(sint32 min, sint32 max)
{
    // The difference is taken in 64 bits, since the full range from -2147483648 to 2147483647
    // holds 4294967296 values. Reversed bounds count as an empty side: 0 to -2 gives -1, which is
    // raised to 0.
    return uint64(std::max<sint64>(sint64(max) - min + 1, 0));
}

// Both cell layouts share this sequence, so a change here alters the format of version 0 and
// version 1 alike.
void serialOriginalFields(IStream &stream, SLandCell &cell)
{
    stream.xmlSerialInNode("NAME", cell.Name);
    stream.xmlSerialInNode("X", cell.PosX);
    stream.xmlSerialInNode("Y", cell.PosY);
    stream.xmlSerialInNode("ROT", cell.Rot);
    stream.xmlSerialInNode("FLIP", cell.Flip);
    for (size_t side = 0; side < SideCount; ++side)
    {
        // Name and edge of one side lie next to each other in the stream, so the two arrays can't
        // be moved into loops of their own.
        stream.xmlSerialInNode("MAT_NAMES", cell.MatNames[side]);
        stream.xmlSerialInNode("CUR_EDGES", cell.CutEdges[side]);
    }
}

/// A cell as a region of version 0 stores it.
struct SOriginalCell : SLandCell
{
    // Hides the serial of the base: no version number is expected ahead of the fields, and Low and
    // High keep their initial values.
    void serial(IStream &stream) { serialOriginalFields(stream, *this); }
};

} // namespace

void SLandCell::serial(IStream &stream)
{
    // Each cell carries a version number of its own here, which SOriginalCell does without.
    stream.serialClassVersion(0);
    serialOriginalFields(stream, *this);
    stream.xmlSerialInNode("LOW", Low);
    stream.xmlSerialInNode("HIGH", High);
}

void CLandRegion::serial(IStream &stream)
{
    stream.xmlPush("LAND");
    const uint32 version = stream.serialClassVersion(1);
    stream.serialMagicCheck(KVMISC::fourLetters("LAND"));
    stream.xmlSerialInNode("MIN_X", _MinX);
    stream.xmlSerialInNode("MIN_Y", _MinY);
    stream.xmlSerialInNode("MAX_X", _MaxX);
    stream.xmlSerialInNode("MAX_Y", _MaxY);
    if (version == 1)
        stream.serial(_Cells);
    else if (version == 0)
    {
        const auto cells = stream.read<std::vector<SOriginalCell>>();
        // Copies the SLandCell part of each element. Nothing is lost, because SOriginalCell adds
        // no data.
        _Cells.assign(cells.begin(), cells.end());
    }
    stream.xmlPop();
}

const SLandCell *CLandRegion::findCell(sint32 x, sint32 y) const
{
    if (x < _MinX || x > _MaxX || y < _MinY || y > _MaxY)
        return nullptr;
    // With X from 10 to 14 and Y from 5, the cell (12, 7) has the index (7 - 5) * 5 + (12 - 10) =
    // 12. The 64-bit steps keep differences of distant coordinates from overflowing.
    const uint64 index = uint64(sint64(y) - _MinY) * extent(_MinX, _MaxX) + uint64(sint64(x) - _MinX);
    // Bounds and cells are read from a stream separately, so the array may be shorter than the
    // rectangle; a position past its end counts as missing.
    return index < _Cells.size() ? &_Cells[index] : nullptr;
}

SLandCell *CLandRegion::findCell(sint32 x, sint32 y)
{
    // The cast takes back just the const that as_const added for choosing the other overload.
    return const_cast<SLandCell *>(std::as_const(*this).findCell(x, y));
}

template <class T>
T CLandRegion::fieldAt(sint32 x, sint32 y, T SLandCell::*field) const
{
    const SLandCell *cell = findCell(x, y);
    // A caller can't tell a missing cell from a stored 0.
    return cell ? cell->*field : 0;
}

template <class T>
bool CLandRegion::setFieldAt(sint32 x, sint32 y, T SLandCell::*field, const T &value)
{
    SLandCell *cell = findCell(x, y);
    if (cell)
        cell->*field = value;
    return cell != nullptr;
}

const std::string &CLandRegion::nameAt(sint32 x, sint32 y) const
{
    const SLandCell *cell = findCell(x, y);
    return cell ? cell->Name : outOfBoundsName();
}

uint8 CLandRegion::posXAt(sint32 x, sint32 y) const
{
    return fieldAt(x, y, &SLandCell::PosX);
}

uint8 CLandRegion::posYAt(sint32 x, sint32 y) const
{
    return fieldAt(x, y, &SLandCell::PosY);
}

uint8 CLandRegion::rotAt(sint32 x, sint32 y) const
{
    return fieldAt(x, y, &SLandCell::Rot);
}

uint8 CLandRegion::flipAt(sint32 x, sint32 y) const
{
    return fieldAt(x, y, &SLandCell::Flip);
}

uint32 CLandRegion::lowHighAt(sint32 x, sint32 y, bool high) const
{
    return fieldAt(x, y, high ? &SLandCell::High : &SLandCell::Low);
}

uint8 CLandRegion::cutEdgeAt(sint32 x, sint32 y, uint8 edge) const
{
    const SLandCell *cell = findCell(x, y);
    return cell && edge < SideCount ? cell->CutEdges[edge] : 0;
}

// Differs from cutEdgeAt in the fallback: a missing cell or an edge above 3 gives 255 instead of
// 0.
uint8 CLandRegion::edgeAt(sint32 x, sint32 y, uint8 edge) const
{
    const SLandCell *cell = findCell(x, y);
    return cell && edge < SideCount ? cell->CutEdges[edge] : 255;
}

std::string CLandRegion::matNameAt(sint32 x, sint32 y, uint8 index) const
{
    const SLandCell *cell = findCell(x, y);
    return cell && index < SideCount ? cell->MatNames[index] : outOfBoundsName();
}

bool CLandRegion::setNameAt(sint32 x, sint32 y, const std::string &name)
{
    return setFieldAt(x, y, &SLandCell::Name, name);
}

bool CLandRegion::setPosXAt(sint32 x, sint32 y, uint8 value)
{
    return setFieldAt(x, y, &SLandCell::PosX, value);
}

bool CLandRegion::setPosYAt(sint32 x, sint32 y, uint8 value)
{
    return setFieldAt(x, y, &SLandCell::PosY, value);
}

bool CLandRegion::setRotAt(sint32 x, sint32 y, uint8 value)
{
    return setFieldAt(x, y, &SLandCell::Rot, value);
}

bool CLandRegion::setFlipAt(sint32 x, sint32 y, uint8 value)
{
    return setFieldAt(x, y, &SLandCell::Flip, value);
}

bool CLandRegion::setMatNameAt(sint32 x, sint32 y, uint8 index, const std::string &name)
{
    SLandCell *cell = findCell(x, y);
    if (!cell || index >= SideCount)
        return false;
    cell->MatNames[index] = name;
    return true;
}

bool CLandRegion::setCutEdgeAt(sint32 x, sint32 y, uint8 edge, uint8 value)
{
    SLandCell *cell = findCell(x, y);
    if (!cell || edge >= SideCount)
        return false;
    cell->CutEdges[edge] = value;
    return true;
}

void CLandRegion::placeCell(sint32 x, sint32 y, uint8 posX, uint8 posY, std::string name)
{
    // The new rectangle spans the old one and the position: X 0 to 3 and Y 0 to 3 with (5, -1)
    // become X 0 to 5 and Y -1 to 3. If the position was inside but the array too short, the
    // bounds stay and reshape fills the array up.
    if (!findCell(x, y))
        reshape(std::min(_MinX, x), std::max(_MaxX, x), std::min(_MinY, y), std::max(_MaxY, y));
    SLandCell &cell = *findCell(x, y);
    // A cell that was there before keeps its rotation, flip, materials and edges.
    cell.Name = std::move(name);
    cell.PosX = posX;
    cell.PosY = posY;
}

// Cells outside the new rectangle are dropped, and positions that had no cell get a default one.
void CLandRegion::reshape(sint32 newMinX, sint32 newMaxX, sint32 newMinY, sint32 newMaxY)
{
    const uint64 width = extent(newMinX, newMaxX);
    const uint64 height = extent(newMinY, newMaxY);
    // Dividing avoids the product, which could overflow 64 bits, and the test of width keeps the
    // divisor from being 0. The throw comes before any member has changed.
    if (width > 0 && height > MaxCellCount / width)
        throw KVMISC::Exception("KVPLOR::CLandRegion::reshape : the rectangle is too large");

    std::vector<SLandCell> cells(width * height);
    // With an empty side there are no cells, so the division by width in the body isn't reached.
    for (uint64 index = 0; index < cells.size(); ++index)
    {
        const auto x = sint32(newMinX + sint64(index % width));
        const auto y = sint32(newMinY + sint64(index / width));
        // findCell works on the old bounds and the old array here, so the members may be replaced
        // only after the loop.
        if (SLandCell *kept = findCell(x, y))
            cells[index] = std::move(*kept);
    }
    _Cells = std::move(cells);
    _MinX = newMinX;
    _MaxX = newMaxX;
    _MinY = newMinY;
    _MaxY = newMaxY;
}

} // namespace KVPLOR
