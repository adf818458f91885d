/*
 * Keeps a grid of 16-bit cells, each with flags in the top 5 bits and an index into the water
 * heights in the low 11. Blocks of 256 by 256 cells are allocated when first written to, and a
 * cell without a block reads as 0. Outlines are turned into cells and drawn through setFlags and
 * setWaterIndex. A water's height has to be added before it is drawn, since overlapping waters are
 * compared by the heights behind their indexes. Cells and heights are stored together for the same
 * reason.
 */
#include "vesk/walkmesh_baker/prim_checker.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/plor/prim_kinds.h"
#include "wyx/vesk/boxes.h"

#include <algorithm>
#include <cmath>
#include <list>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

/// Throws for an outline that would wrap around the grid and cover itself, and take hours to do so.
CAxisBox measureOutline(const auto &vertices)
{
    constexpr float GridSide = 65536;
    CPointBounds bounds;
    for (const CVector &vertex : vertices)
        bounds.add(vertex);
    const CVector size = bounds.getBox().getSize();
    // Written as a negation so that a NaN size, for which both comparisons are false, is refused
    // too.
    if (!(size.x <= GridSide && size.y <= GridSide))
        throw Exception("An outline of %g m by %g m does not fit the flag grid", size.x, size.y);
    return bounds.getBox();
}

std::list<CPolygon> splitIntoConvex(CPolygon polygon)
{
    for (int winding = 0; winding < 2; ++winding)
    {
        // The split may fail for the way round that the outline runs, so it is tried again
        // reversed. Each try has its own list, so nothing of a failed one is returned.
        if (std::list<CPolygon> pieces; polygon.toConvexPolygons(pieces, CMatrix::Identity))
            return pieces;
        std::ranges::reverse(polygon.Vertices);
    }
    return {};
}

void forEachCoveredCell(const CPolygon &polygon, const auto &visit)
{
    measureOutline(polygon.Vertices);
    for (const CPolygon &piece : splitIntoConvex(polygon))
    {
        CPolygon2D::TBorders rows;
        sint32 y = 0;
        CPolygon2D(piece).computeBorders(rows, y);
        for (const auto &[first, last] : rows)
        {
            // A row whose first is beyond its last visits nothing but still advances y. Negative
            // coordinates wrap: -1 becomes 0xFFFFFFFF, whose low 16 bits address cell 65535.
            for (sint32 x = first; x <= last; ++x)
                visit(uint32(x), uint32(y));
            ++y;
        }
    }
}

} // namespace

std::string CPrimChecker::getFileName(const std::string &directory)
{
    return CPath::normalizeDirectoryName(directory) + "vesk.packed_prims";
}

bool CPrimChecker::load(const std::string &directory)
{
    const std::string fileName = getFileName(directory);
    if (!CFile::pathExists(fileName))
    {
        kvwarning("Couldn't load vesk.packed_prims file '%s'", fileName.c_str());
        return false;
    }
    readRecord(fileName, *this);
    return true;
}

void CPrimChecker::serial(IStream &stream)
{
    serialGrid(stream);
    stream.serial(_WaterHeights);
    // The surfaces under such water would carry its height into the world.
    stream.checkData(std::ranges::all_of(_WaterHeights, [](float height) { return std::isfinite(height); }),
                     "a water height is not a finite number");
}

void CPrimChecker::serialGrid(IStream &stream)
{
    stream.serialMagicCheck(fourLetters("KHCV"));
    stream.serialClassVersion(0);
    // An absent block is skipped below, so without this a block held from before would survive the
    // reading.
    if (stream.isReading())
        clearGrid();

    _Blocks.resize(BlockCount);
    for (std::unique_ptr<TBlock> &block : _Blocks)
    {
        uint8 present = block != nullptr;
        stream.serial(present);
        if (!present)
            continue;
        if (!block)
            block = std::make_unique<TBlock>();
        stream.serialArray(block->data(), block->size());
    }
}

void CPrimChecker::clearGrid()
{
    std::ranges::fill(_Blocks, nullptr);
    // Left in place, these would make clearSubmerged allocate blocks again for cells that are
    // gone.
    _SubmergedCells.clear();
}

uint16 &CPrimChecker::obtainCell(uint32 x, uint32 y)
{
    _Blocks.resize(BlockCount);
    // For x 300 and y 513 this is block 513 (512 | 1), and the cell within it is 300 (256 | 44).
    std::unique_ptr<TBlock> &block = _Blocks[getBlockIndex(x, y)];
    if (!block)
        block = std::make_unique<TBlock>();
    return (*block)[getCellIndex(x, y)];
}

void CPrimChecker::setFlags(uint32 x, uint32 y, uint8 flags)
{
    constexpr uint16 SubmergedBit = Submerged << WaterIndexBits;
    uint16 &cell = obtainCell(x, y);
    const auto bits = uint16(flags << WaterIndexBits);
    // True only when the cell gains the flag, so that it is listed once until the next clearing.
    // The test therefore comes before the cell is changed.
    if (bits & ~cell & SubmergedBit)
        _SubmergedCells.push_back((y & 0xFFFF) << 16 | (x & 0xFFFF));
    cell |= bits;
}

void CPrimChecker::clearSubmerged()
{
    constexpr uint16 SubmergedBit = Submerged << WaterIndexBits;
    for (const uint32 cell : _SubmergedCells)
        obtainCell(cell & 0xFFFF, cell >> 16) &= uint16(~SubmergedBit);
    _SubmergedCells.clear();
}

void CPrimChecker::setWaterIndex(uint32 x, uint32 y, uint16 index)
{
    uint16 &cell = obtainCell(x, y);
    // The old index is replaced, not merged, and the flags above it are kept.
    cell = (cell & ~WaterIndexMask) | (index & WaterIndexMask);
}

float CPrimChecker::getWaterHeight(uint32 index, bool &exists) const
{
    exists = index < _WaterHeights.size();
    return getWaterHeight(index);
}

uint16 CPrimChecker::addWaterHeight(float height)
{
    // The index about to be given is the present size, so 2048 heights fit, with indexes 0 to
    // 2047, and the next one throws.
    if (_WaterHeights.size() > WaterIndexMask)
        throw Exception("The world has more than %d water surfaces", WaterIndexMask + 1);
    _WaterHeights.push_back(height);
    return uint16(_WaterHeights.size() - 1);
}

void CPrimChecker::renderPolygon(const CPolygon &polygon, uint8 flags)
{
    forEachCoveredCell(polygon, [&](uint32 x, uint32 y) { setFlags(x, y, flags); });
}

void CPrimChecker::renderWater(const CPolygon &polygon, uint16 waterIndex)
{
    const float height = getWaterHeight(waterIndex);
    forEachCoveredCell(polygon,
                       [&](uint32 x, uint32 y)
                       {
                           // The Water flag is tested first because 0 is both a valid index and
                           // what an untouched cell holds.
                           if ((getFlags(x, y) & Water) && getWaterHeight(getWaterIndex(x, y)) > height)
                               return;
                           setWaterIndex(x, y, waterIndex);
                           setFlags(x, y, Water);
                       });
}

void CPrimChecker::render(const KVPLOR::CPrimZone &zone, uint8 flags)
{
    if (zone.Vertices.size() < 3)
        return;
    if (std::string name; _Settings.Verbose && zone.getPropertyByName("name", name))
        kvinfo("Rendering CPrimZone '%s'", name.c_str());

    const CAxisBox box = measureOutline(zone.Vertices);
    const sint64 firstX = floorToInt(box.getMin().x);
    const sint64 lastX = ceilToInt(box.getMax().x);
    const sint64 lastY = ceilToInt(box.getMax().y);
    for (sint64 y = floorToInt(box.getMin().y); y <= lastY; ++y)
    {
        for (sint64 x = firstX; x <= lastX; ++x)
        {
            // One point is tested per cell, so a zone that lies wholly between whole coordinates
            // sets no flag.
            if (KVPLOR::CPrimZone::contains(CVector(float(x), float(y), 0), zone.Vertices))
                setFlags(uint32(x), uint32(y), flags);
        }
    }
}

} // namespace KVVESK
