/*
 * Estimates the sky light that reaches a point past the surrounding landscape. The faces are first
 * flattened into a grid of heights, which several threads may raise at once. A view then holds the
 * horizons in eight directions from the four cells around a position, and a table made at
 * construction turns each horizon into light for a given normal. The obstacles have to be in
 * before the first view is taken, because the walks read the grid without synchronisation. A view
 * does not depend on the normal, so it can serve several.
 */
#include "wyx/3d/bake/terrain/sky_light.h"

#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr double Pi = std::numbers::pi;
constexpr float HalfPi = std::numbers::pi_v<float> / 2;
// Used as a row of the sky table like any other horizon, so the table needs at least 256 steps.
constexpr uint8 OpenHorizon = 255;

/// Sector d is centred on d x 45 degrees.
constexpr sint32 SectorSteps[CSkyLight::NumSectors][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                                          {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

/// Whatever the order of the threads that raise it at once, the greatest value stays, as it would one after the other.
void raiseTo(float &target, float value)
{
    // A failed exchange reloads the current value, so the loop ends as soon as another thread has
    // stored one as great. Relaxed order is enough, as no other data is published through the
    // value.
    std::atomic_ref<float> shared(target);
    float current = shared.load(std::memory_order_relaxed);
    while (current < value && !shared.compare_exchange_weak(current, value, std::memory_order_relaxed))
        continue;
}

} // namespace

// Members are initialised in the order of their declaration, so the cell size has to be declared
// before the cell count, and the count before the grid. A length of 1000 with cells of 3 gives 333
// cells a side.
CSkyLight::CSkyLight(const CTerrainIlluminator::CLightDesc &description, const CVector &center)
    : _Intensity(description.SkyIntensity), _HeightFieldCellSize(description.GlobalIlluminationCellSize),
      _HeightFieldCellCount(truncateToInt(description.GlobalIlluminationLength / _HeightFieldCellSize)),
      _HeightFieldOrigin(center - CVector(1, 1, 0) * (description.GlobalIlluminationLength / 2)),
      _HeightField(size_t(_HeightFieldCellCount) * _HeightFieldCellCount, NoGround)
{
    buildSkyTable();
}

void CSkyLight::buildSkyTable()
{
    // A step is an angle from the zenith down to the horizon. Each entry is twice the integral of
    // direction times solid angle over the open part of a sector; calcSkyContribution divides the
    // factor out. Steps are the outer loop because the lookup is step x NumSectors + sector.
    for (uint32 step = 0; step < NumHorizonSteps; ++step)
    {
        const float phi = float(step * (Pi / 2) / NumHorizonSteps);
        const float level = phi - float(std::sin(2.0 * phi)) / 2;
        const float sine = float(std::sin(double{phi}));
        for (uint32 sector = 0; sector < NumSectors; ++sector)
        {
            const double from = (sector - 0.5) * Pi / 4;
            const double to = (sector + 0.5) * Pi / 4;
            _SkyTable.emplace_back(float(std::sin(to) - std::sin(from)) * level,
                                   float(std::cos(from) - std::cos(to)) * level, sine * sine * (HalfPi / 2));
        }
    }
}

/// Shifted by half a cell, so that rounding down gives the first cell whose centre lies beyond the position.
CVector CSkyLight::toCellUnits(const CVector &position) const
{
    // With cells of 2, a position 4 from the origin becomes 2.5, and cell 2 has its centre at 5.
    return (position - _HeightFieldOrigin) / _HeightFieldCellSize + CVector(0.5f, 0.5f, 0);
}

void CSkyLight::addObstacle(const CTerrainIlluminator::CTriangle &obstacle)
{
    if (!obstacle.has(CTerrainIlluminator::CTriangle::Landscape))
        return;
    CVector min;
    CVector max;
    obstacle.getBounds(min, max);
    const CVector first = toCellUnits(min);
    const CVector end = toCellUnits(max);

    // The end is exclusive, so clamping it to the cell count keeps the last cell in reach, and a
    // box beside the grid gives an empty range. From 1.2 to 3.7 units, cells 1 and 2 are raised,
    // whose centres lie at 2 and 3.
    const auto cellAt = [this](float units) { return std::clamp(truncateToInt(units), 0, _HeightFieldCellCount); };
    const sint32 firstX = cellAt(first.x);
    const sint32 endX = cellAt(end.x);
    const sint32 firstY = cellAt(first.y);
    const sint32 endY = cellAt(end.y);
    for (sint32 y = firstY; y < endY; ++y)
        for (sint32 x = firstX; x < endX; ++x)
            raiseTo(_HeightField[x + size_t(y) * _HeightFieldCellCount], max.z);
    // The cells start at the lowest value, so the highest is the greatest top of a face that covers one.
    if (firstX < endX && firstY < endY)
        raiseTo(_Highest, max.z);
}

uint8 CSkyLight::getMaxPhi(sint32 x, sint32 y, sint32 dx, sint32 dy, float height) const
{
    if (_Highest <= height)
        return OpenHorizon;

    // A negative cell wraps to a huge unsigned number, so one comparison checks both ends.
    const auto isInside = [this](sint32 cell) { return uint32(cell) < uint32(_HeightFieldCellCount); };
    const float step = CVector(_HeightFieldCellSize * float(dx), _HeightFieldCellSize * float(dy), 0).norm();
    float bestRise = 0;
    float bestTangent = 0;
    // Beyond this not even the highest cell is steeper, with a little to spare for rounding.
    float reach = std::numeric_limits<float>::max();

    // The walk steps before it reads, so the starting cell never shades itself, and a start just
    // outside the grid can still walk in.
    for (float distance = step; isInside(x += dx) && isInside(y += dy) && distance < reach; distance += step)
    {
        const float rise = _HeightField[x + size_t(y) * _HeightFieldCellCount] - height;
        // Distance grows along the walk, so a cell has to be higher than the best one to be
        // steeper.
        if (rise > bestRise && rise / distance > bestTangent)
        {
            bestRise = rise;
            bestTangent = rise / distance;
            // If the highest cell rises 100 above the point and the best tangent is 0.5, nothing
            // beyond about 200 can be steeper.
            reach = (_Highest - height) / bestTangent * 1.001f;
        }
    }
    // A tangent of 1 is a horizon at 45 degrees and gives half of NumHorizonSteps.
    return bestTangent == 0 ? OpenHorizon : floorToByte((HalfPi - std::atan(bestTangent)) * NumHorizonSteps / HalfPi);
}

CSkyLight::CView CSkyLight::lookFrom(const CVector &position) const
{
    // From two cells out every walk ends at once, so a point further off may as well be there.
    const auto cellAt = [this](float units) { return std::clamp(floorToInt(units), -2, _HeightFieldCellCount + 2); };
    const CVector units = toCellUnits(position);

    CView view;
    // At 2.3 units the neighbours are cells 1 and 2, with their centres at 2 and 3, so the second
    // weighs 0.3.
    view.FactorX = units.x - std::floor(units.x);
    view.FactorY = units.y - std::floor(units.y);
    for (sint32 row = 0; row < 2; ++row)
    {
        for (sint32 column = 0; column < 2; ++column)
        {
            const sint32 x = cellAt(units.x) + column - 1;
            const sint32 y = cellAt(units.y) + row - 1;
            for (uint32 sector = 0; sector < NumSectors; ++sector)
                view.Horizons[row][column][sector] =
                    getMaxPhi(x, y, SectorSteps[sector][0], SectorSteps[sector][1], position.z);
        }
    }
    return view;
}

float CSkyLight::calcSkyContribution(const THorizon &horizon, const CVector &normal) const
{
    CVector sum;
    for (uint32 sector = 0; sector < NumSectors; ++sector)
        sum += _SkyTable[horizon[sector] * NumSectors + sector];
    // Eight sectors open down to the horizon add up to 2 pi for a normal straight up, which is
    // also the divisor, so the result there approaches _Intensity. A normal turned away from the
    // open sky gives 0.
    return std::clamp(normal.dot(sum) * _Intensity / (4 * HalfPi), 0.f, 1.f);
}

// Bilinear between the four cells. The light is blended rather than the horizons, and each part is
// already clamped, so the result stays within 0 to 1.
float CSkyLight::getSkyContribution(const CView &view, const CVector &normal) const
{
    const auto alongRow = [&](const THorizon(&row)[2])
    {
        return (1 - view.FactorX) * calcSkyContribution(row[0], normal) +
               view.FactorX * calcSkyContribution(row[1], normal);
    };
    return alongRow(view.Horizons[0]) * (1 - view.FactorY) + view.FactorY * alongRow(view.Horizons[1]);
}

} // namespace KV3D
