#include "wyx/3d/water/water_height_map.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint32 MinSize = 5;

} // namespace

void CWaterHeightMap::setSize(uint32 size)
{
    kvassert(size > 4);
    if (size < MinSize)
        return;
    // Made whole before the size changes, so that grids too large to hold leave the pool as it was.
    const uint64 stride = 2 * uint64{size};
    if (stride > std::numeric_limits<uint64>::max() / stride)
        throw std::length_error("water height map too large");
    std::array<TBuffer, 3> maps;
    for (TBuffer &buffer : maps)
        buffer.assign(stride * stride, 0);
    _Maps = std::move(maps);
    _Size = size;
}

bool CWaterHeightMap::checkSize() const
{
    kvassert(_Size != 0);
    return _Size != 0;
}

void CWaterHeightMap::setDamping(float damping)
{
    kvassert(damping >= 0 && damping < 1);
    _Damping = damping;
}

void CWaterHeightMap::setPropagationPeriod(float period)
{
    _PropagationTime = period;
    _ElapsedTime = 0;
    for (TBuffer &buffer : _Maps)
        std::ranges::fill(buffer, 0.f);
}

void CWaterHeightMap::setWaveParams(float intensity, float period, uint32 radius, bool border)
{
    _WaveIntensity = intensity;
    _WavePeriod = period;
    _WaveImpulsionRadius = radius;
    _BorderWaves = border;
}

void CWaterHeightMap::advance(float seconds)
{
    if (!checkSize())
        return;
    seconds = std::max(0.f, seconds);

    const bool wholeStep = seconds > _PropagationTime || !(_PropagationTime > 0);
    const float start = wholeStep ? 0 : _ElapsedTime / _PropagationTime;
    _ElapsedTime += seconds;
    if (!wholeStep && _ElapsedTime < _PropagationTime)
    {
        propagateSlice(start, _ElapsedTime / _PropagationTime);
    }
    else
    {
        propagateSlice(start, 1);
        rotateBuffers();
        _ElapsedTime = 0;
    }
    emitWaves(seconds);
}

/// Does the work between two fractions of a step.
void CWaterHeightMap::propagateSlice(float start, float end)
{
    const auto row = [this](float fraction) { return truncateToInt(2 * static_cast<float>(_Size) * fraction); };
    if (start < 0.5f)
        propagate(row(start), row(end));
    if (end >= 0.5f)
        filter(row(start - 0.5f), row(end - 0.5f));
}

void CWaterHeightMap::propagate(sint32 firstRow, sint32 endRow)
{
    clearWindowBorder(_Maps[0]);
    clearWindowBorder(_Maps[1]);

    const sint64 stride = getStride();
    const sint64 last = _Size - 1;
    for (sint64 row = std::max(firstRow, 1); row < std::min<sint64>(endRow, last); ++row)
    {
        const size_t start = getIndex({_UserPos.X, _UserPos.Y + row});
        const float *previous = &getPrevious()[start];
        const float *current = &_Maps[_CurrMap][start];
        float *next = &getNext()[start];
        for (sint64 x = 1; x < last; ++x)
        {
            const float around = current[x + 1] + current[x - 1] + current[x + stride] + current[x - stride];
            next[x] = (around * 0.5f - previous[x]) * _Damping;
        }
    }
}

/// In place: that the cells already smoothed feed their neighbours is part of the look.
void CWaterHeightMap::filter(sint32 firstRow, sint32 endRow)
{
    const float share = 1 / (_FilterWeight + 4);
    const sint64 stride = getStride();
    const sint64 last = _Size - 1;
    for (sint64 row = std::max(firstRow, 1); row < std::min<sint64>(endRow, last); ++row)
    {
        float *next = &getNext()[getIndex({_UserPos.X, _UserPos.Y + row})];
        for (sint64 x = 1; x < last; ++x)
            next[x] =
                (next[x] * _FilterWeight + next[x + 1] + next[x - 1] + next[x + stride] + next[x - stride]) * share;
    }
}

void CWaterHeightMap::rotateBuffers()
{
    updateUserPos();
    _CurrMap = (_CurrMap + 1) % 3;
}

sint32 CWaterHeightMap::countDueWaves(float seconds)
{
    constexpr sint32 MaxWavesAtOnce = 10;
    if (_WavePeriod == 0)
        return 1;
    _EmitTime += seconds;
    if (!(_WavePeriod < _EmitTime))
        return 0;
    const sint32 count = truncateToInt(_EmitTime / _WavePeriod);
    // A count too large for an integer leaves no remainder by subtraction: the waves of a long pause would go on for
    // as many steps as it takes to wear the time down, and for ever after an endless one.
    if (count < std::numeric_limits<sint32>::max())
        _EmitTime -= static_cast<float>(count) * _WavePeriod;
    else
        _EmitTime = std::isfinite(_EmitTime) ? std::fmod(_EmitTime, _WavePeriod) : 0;
    return std::min(count, MaxWavesAtOnce);
}

void CWaterHeightMap::emitWaves(float seconds)
{
    if (!_WavesEnabled)
        return;
    const sint32 count = countDueWaves(seconds);
    const auto draw = [this] { return nextRandom() % sint64{_Size}; };
    std::vector<CCell> centres;
    const auto emit = [&](sint64 column, sint64 row) {
        centres.push_back({_NewUserPos.X + column, _NewUserPos.Y + row});
    };

    if (_BorderWaves)
    {
        // The first row, the last row, the last column or the first column.
        const sint32 side = nextRandom() & 3;
        const sint64 edge = side == 1 || side == 2 ? _Size - 1 : 0;
        for (sint32 wave = 0; wave < count; ++wave)
            side < 2 ? emit(draw(), edge) : emit(edge, draw());
    }
    else if (_WaveIntensity != 0)
    {
        for (sint32 wave = 0; wave < count; ++wave)
        {
            const sint64 row = draw();
            emit(draw(), row);
        }
    }
    perturbateCells(centres, _WaveImpulsionRadius, _WaveIntensity);
}

void CWaterHeightMap::perturbateCell(const CCell &center, sint64 radius, float intensity)
{
    perturbateCells({&center, 1}, radius, intensity);
}

// A perturbation sets its cells rather than adding to them, so where the squares of several overlap, the last one
// alone counts. Each cell is computed once, from the last square that covers it: waves as wide as the window would
// otherwise compute all of it again for every wave of a step.
void CWaterHeightMap::perturbateCells(std::span<const CCell> centres, sint64 radius, float intensity)
{
    // A height that is not a number would spread over the whole window and stay there.
    if (centres.empty() || !checkSize() || !std::isfinite(intensity))
        return;
    kvassert(radius > 0);

    struct CSquare
    {
        CCell Middle;
        /// The columns and rows of the buffers that it covers, ends excluded.
        sint64 X0, X1, Y0, Y1;
    };
    const sint64 stride = getStride();
    const CCell origin = getOrigin(_UserPos);
    std::vector<CSquare> squares;
    squares.reserve(centres.size());
    for (const CCell &centre : centres)
    {
        const CCell middle = centre - origin;
        squares.push_back({middle, std::max<sint64>(middle.X - radius + 1, 0), std::min(middle.X + radius, stride),
                           std::max<sint64>(middle.Y - radius + 1, 0), std::min(middle.Y + radius, stride)});
    }

    const auto reach = static_cast<float>(radius);
    float *next = getNext().data();
    const auto set = [&](const CSquare &square, sint64 y, sint64 x0, sint64 x1)
    {
        for (sint64 x = x0; x < x1; ++x)
        {
            const CVec2 offset(static_cast<float>(x - square.Middle.X), static_cast<float>(y - square.Middle.Y));
            const float nearness = (reach - offset.norm()) / reach;
            next[y * stride + x] =
                nearness < reach ? intensity * std::cos(nearness * std::numbers::pi_v<float> / 2) : 0;
        }
    };

    std::vector<std::pair<sint64, sint64>> later;
    for (size_t wave = squares.size(); wave-- > 0;)
    {
        const CSquare &square = squares[wave];
        for (sint64 y = square.Y0; y < square.Y1; ++y)
        {
            // The columns of this row that the later squares have set, in order.
            later.clear();
            for (size_t other = wave + 1; other < squares.size(); ++other)
                if (squares[other].Y0 <= y && y < squares[other].Y1 && squares[other].X0 < squares[other].X1)
                    later.emplace_back(squares[other].X0, squares[other].X1);
            std::ranges::sort(later);
            sint64 x = square.X0;
            for (const auto &[start, end] : later)
            {
                if (x >= square.X1)
                    break;
                if (start > x)
                    set(square, y, x, std::min(start, square.X1));
                x = std::max(x, end);
            }
            if (x < square.X1)
                set(square, y, x, square.X1);
        }
    }
}

void CWaterHeightMap::perturbate(const CVec2 &position, float strength, float radius)
{
    const CVec2 cell = position / _UnitSize;
    perturbate(truncateToInt(cell.x), truncateToInt(cell.y), truncateToInt(radius), strength);
}

void CWaterHeightMap::setPointHeight(sint32 x, sint32 y, float value)
{
    // As for a disturbance: such a height would spread over the whole window and stay there.
    if (_Size == 0 || !std::isfinite(value))
        return;
    const CCell cell = CCell{x, y} - getOrigin(_UserPos);
    if (std::min(cell.X, cell.Y) >= 0 && std::max(cell.X, cell.Y) < getStride())
        getNext()[getIndex({x, y})] = value;
}

void CWaterHeightMap::setPointHeight(const CVec2 &position, float value)
{
    const CVec2 cell = position / _UnitSize;
    setPointHeight(truncateToInt(cell.x), truncateToInt(cell.y), value);
}

float CWaterHeightMap::sampleHeight(const CVec2 &position) const
{
    const CVec2 point = position / _UnitSize;
    // Where no cell can be named, as for a unit size that is not a number, the water lies outside the window.
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return 0;
    const CCell cell{floorToInt(point.x), floorToInt(point.y)};
    const CCell inWindow = cell - _UserPos;
    if (std::min(inWindow.X, inWindow.Y) < 0 || std::max(inWindow.X, inWindow.Y) > sint64{_Size} - 2)
        return 0;

    // A period that is not above 0 steps whole at each advance, and so leaves nothing to blend.
    const float progress = _PropagationTime > 0 ? _ElapsedTime / _PropagationTime : 0;
    const auto height = [&](sint64 right, sint64 up)
    {
        const size_t index = getIndex({cell.X + right, cell.Y + up});
        return progress * _Maps[_CurrMap][index] + (1 - progress) * getPrevious()[index];
    };
    const float ax = point.x - std::floor(point.x);
    const float ay = point.y - std::floor(point.y);
    return (1 - ax) * ((1 - ay) * height(0, 0) + ay * height(0, 1)) +
           ax * ((1 - ay) * height(1, 0) + ay * height(1, 1));
}

void CWaterHeightMap::serial(IStream &stream)
{
    stream.xmlPushBegin("WaterHeightMap");
    stream.xmlSetAttrib("NAME");
    stream.serial(_Name);
    stream.xmlPushEnd();
    stream.serialClassVersion(0);

    uint32 size = _Size;
    stream.xmlSerialInNode("SIZE", size);
    if (stream.isReading())
    {
        stream.checkData(size >= MinSize && size <= MaxStoredSize, "size of a water height map");
        // The three grids are simulated, not stored: a few bytes can ask for the largest.
        const uint64 cells = 4 * uint64{size} * size;
        stream.claimUnstoredBytes(_Maps.size() * cells * sizeof(float));
        setSize(size);
    }
    stream.xmlSerialInNode("DAMPING", _Damping);
    stream.xmlSerialInNode("FILTER_WEIGHT", _FilterWeight);
    // Any damping is kept, but one that is not a number, or a smoothing that divides by nothing, would leave no height
    // a number after the first step.
    if (stream.isReading())
        stream.checkData(std::isfinite(_Damping) && std::isfinite(_FilterWeight) && _FilterWeight + 4 != 0,
                         "damping or smoothing of a water height map");
    stream.xmlSerialInNode("WATER_UNIT_SIZE", _UnitSize);
    stream.xmlSerialInNode("WavesEnabled", _WavesEnabled);
    if (_WavesEnabled)
    {
        stream.xmlPush("WavesParams");
        stream.xmlSerialInNode("WAVE_INTENSITY", _WaveIntensity);
        stream.xmlSerialInNode("WAVE_PERIOD", _WavePeriod);
        stream.xmlSerialInNode("WAVE_IMPULSION_RADIUS", _WaveImpulsionRadius);
        stream.xmlSerialInNode("BORDER_WAVES", _BorderWaves);
        stream.xmlSerialInNode("PROPAGATION_TIME", _PropagationTime);
        stream.xmlPop();
    }
    stream.xmlPop();
}

} // namespace KV3D
