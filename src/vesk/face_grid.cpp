/*
 * Looks up the faces near a point through a square grid that wraps around at its borders. Faces
 * are first inserted by their boxes into a build grid with a list per cell, which create then
 * flattens into one array of faces and one of offsets. Places a whole grid width apart share a
 * cell, so a selection gives candidates and not sure hits.
 */
#include "wyx/vesk/face_grid.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <utility>

namespace KVVESK
{

namespace
{

constexpr uint32 WidthLimit = 32768;

sint32 toCell(float coordinate, float cellSize)
{
    return KVMISC::truncateToInt(coordinate / cellSize);
}

/// The first cell along an axis, before wrapping, and the number of cells.
std::pair<uint32, uint32> getCells(float min, float max, const CFaceGrid::CFaceGridBuild &build)
{
    const sint64 first = toCell(min, build.ElSize);
    // The count is taken in 64 bits so that far coordinates can't overflow it. It is capped at the
    // width, or a box larger than the grid would wrap around and enter a face twice in one cell.
    const sint64 count = toCell(max, build.ElSize) - first + 1;
    return {uint32(first), uint32(std::clamp<sint64>(count, 0, build.Width))};
}

} // namespace

void CFaceGrid::CFaceGridBuild::init(uint32 width, float elSize)
{
    // Cells are wrapped with a mask of width - 1, which works only for powers of two.
    kvassert(KVMISC::isPowerOf2(width));
    Width = width;
    ElSize = elSize;
    Grid.assign(size_t(width) * width, {});
}

void CFaceGrid::CFaceGridBuild::insert(const CVector &min, const CVector &max, uint32 face)
{
    const auto [left, columns] = getCells(min.x, max.x, *this);
    const auto [bottom, rows] = getCells(min.y, max.y, *this);
    const uint32 mask = Width - 1;
    for (uint32 y = 0; y < rows; ++y)
        for (uint32 x = 0; x < columns; ++x)
            Grid[((bottom + y) & mask) * Width + ((left + x) & mask)].push_back(face);
}

void CFaceGrid::create(const CFaceGridBuild &fgb)
{
    kvassertAs(fgb.Grid.size() == size_t(fgb.Width) * fgb.Width, "fgb.Grid.size() == fgb.Width*fgb.Width");
    kvassertAs(fgb.Width < WidthLimit, "fgb.Width < 32768");

    clear();
    _Width = uint16(fgb.Width);
    _Log2Width = uint16(KVMISC::getPowerOf2(fgb.Width));
    _ElSize = fgb.ElSize;
    for (const std::vector<uint32> &faces : fgb.Grid)
    {
        // Each cell stores where its faces begin, and they end where the next cell's begin. Lists
        // of 2, 0 and 3 faces give the offsets 0, 2 and 2.
        _Grid.push_back(uint32(_GridData.size()));
        _GridData.insert(_GridData.end(), faces.begin(), faces.end());
    }
    if (!isWellFormed())
        clear();
}

// The span points into the grid's own data, and holds only until the grid is changed.
std::span<const uint32> CFaceGrid::select(const CVector &point) const
{
    if (_Grid.empty())
        return {};
    const sint32 mask = _Width - 1;
    const size_t cell = (toCell(point.x, _ElSize) & mask) + ((toCell(point.y, _ElSize) & mask) << _Log2Width);
    const size_t end = cell + 1 < _Grid.size() ? _Grid[cell + 1] : _GridData.size();
    return std::span(_GridData).subspan(_Grid[cell], end - _Grid[cell]);
}

void CFaceGrid::select(const CVector &point, std::vector<uint32> &faces) const
{
    const std::span<const uint32> found = select(point);
    faces.assign(found.begin(), found.end());
}

// The grid doesn't know how many faces there are, so whoever owns them has to check the indices
// here.
bool CFaceGrid::fits(size_t faceCount) const
{
    return std::ranges::all_of(_GridData, [faceCount](uint32 face) { return face < faceCount; });
}

// Sorted offsets with the last one within the data keep every cell's range inside it. A grid of
// width 0 with no cells is well formed too.
bool CFaceGrid::isWellFormed() const
{
    if (_Grid.size() != size_t(_Width) * _Width)
        return false;
    return _Grid.empty() || (KVMISC::isPowerOf2(_Width) && _Log2Width == KVMISC::getPowerOf2(_Width) && _ElSize > 0 &&
                             std::ranges::is_sorted(_Grid) && _Grid.back() <= _GridData.size());
}

void CFaceGrid::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Width, _Log2Width, _ElSize, _Grid, _GridData);
    stream.checkData(isWellFormed(), "the face grid is not well formed");
}

} // namespace KVVESK
