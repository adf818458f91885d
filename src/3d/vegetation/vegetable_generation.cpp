/*
 * Decides how many instances of a vegetable grow on a tile, where they stand and how each one
 * varies. The generateGroup methods turn density, slope and position into a list of UV places;
 * generateInstance builds one instance at a world matrix and hands it to the manager. Randomness
 * comes from noise read at positions, so the same place gives the same plants each time.
 * registerToManager must come first, as it supplies the manager and the shape.
 */
#include "wyx/3d/vegetation/vegetable.h"

#include "wyx/3d/vegetation/vegetable_manager.h"
#include "wyx/3d/vegetation/vegetable_shape.h"

#include <algorithm>
#include <array>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// From 0 to 1, and a different value about every 13 cm.
float randomAt(const CVector &position)
{
    constexpr CScalarNoise source(0, 1, 7.68f);
    return source.evalCell(position);
}

/// Far more than a tile can show: keeps a damaged density from asking for all the memory there is.
constexpr sint32 MostInstances = 1 << 16;

/// Moves a coordinate of the unit interval toward its middle.
float gather(float x)
{
    // Keeps 0, 0.5 and 1 in place and pulls the rest inward: 0.1 becomes 0.2 - 0.028 = 0.172.
    return 2 * x - (3 * x * x - 2 * x * x * x);
}

/// Shifts an instance along one axis of a tile whose two edges want `start` and `end` instances.
float leanTowardDenserEdge(float x, float start, float end, float chance)
{
    const float mean = (start + end) / 2;
    if (mean <= 1)
        return gather(gather(x));
    const float local = (1 - x) * start + x * end;
    // A place on the sparser side may be mirrored to the denser one, the likelier the sparser it
    // is. With edges 2 and 6 and x 0.25, local is 3 and mean 4, so a chance under 0.25 moves x to
    // 0.75.
    return mean > local && local * (1 / mean) + chance < 1 ? 1 - x : x;
}

} // namespace

void CVegetable::registerToManager(CVegetableManager *manager)
{
    kvassert(manager);
    _Manager = manager;
    _Shape = manager ? manager->getVegetableShape(ShapeFile) : nullptr;
}

uint32 CVegetable::getInstanceElements() const
{
    return _Shape ? _Shape->VB.getNumVertices() + static_cast<uint32>(_Shape->TriangleIndices.size()) : 0;
}

// A negative DensityLimit means no limit.
float CVegetable::densityAt(const CVector &position, float area) const
{
    const float density = DensityNoise.eval(position);
    return (DensityLimit >= 0 ? std::min(density, DensityLimit) : density) * area;
}

// The count is rounded at random: for 2.3 wanted, a random 0.8 gives floor(0.792 + 2.3) = 3 and
// 0.5 gives 2. The factor 0.99 keeps a whole number from gaining one.
void CVegetable::generateGroupEx(float density, const CVector &posInWorld, const CVector &surfaceNormal,
                                 uint32 seedIndex, std::vector<CUV> &uvList) const
{
    kvassert(_Manager);
    // Runs from -1 to 1 across the slope window, and the density falls off with its square: for a
    // window of 0.5 to 1.5, a normal.z of 0.75 gives -0.5 and keeps 0.75 of the density.
    const float offSlope = (surfaceNormal.z - CosAngleMiddle) * InvHalfRange;
    const float wanted =
        density * std::max(0.f, 1 - offSlope * offSlope) * (_Manager ? _Manager->getGlobalDensity() : 0);
    // At least one, so that a shape too large for a tile still grows alone.
    const uint32 elements = getInstanceElements();
    const sint32 most = elements == 0
                            ? MostInstances
                            : static_cast<sint32>(std::clamp(MostTileElements / elements, 1u, uint32(MostInstances)));
    // The fraction becomes the chance of one more.
    uvList.resize(std::clamp(floorToInt(0.99f * randomAt(posInWorld) + wanted), 0, most));

    // Every step is longer than a 13 cm noise cell, so successive draws read different cells;
    // seedIndex does the same for groups at one position.
    CVector seed = posInWorld;
    seed.z += seedIndex * 0.723f;
    for (CUV &uv : uvList)
    {
        uv.u = randomAt(seed);
        seed.x += 0.513f;
        uv.v = randomAt(seed);
        seed.y += 0.267f;
    }
}

void CVegetable::generateGroupUniform(const CVector &posInWorld, const CVector &surfaceNormal, float area,
                                      uint32 seedIndex, std::vector<CUV> &uvList) const
{
    generateGroupEx(densityAt(posInWorld, area), posInWorld, surfaceNormal, seedIndex, uvList);
}

void CVegetable::generateGroupOverTile(const CVector &posInWorld, std::span<const CVector, 4> edgePos,
                                       const CVector &surfaceNormal, float area, uint32 seedIndex,
                                       std::vector<CUV> &uvList) const
{
    // Edges 0 and 1 bound u, 2 and 3 bound v. A negative density counts as 0, so that it takes
    // nothing off the mean.
    std::array<float, 4> edge;
    std::ranges::transform(edgePos, edge.begin(),
                           [&](const CVector &position) { return std::max(densityAt(position, area), 0.f); });
    const float mean = ((edge[0] + edge[1]) / 2 + (edge[2] + edge[3]) / 2) / 2;
    generateGroupEx(mean, posInWorld, surfaceNormal, seedIndex, uvList);

    for (CUV &uv : uvList)
    {
        const float chance = randomAt({12.25f * uv.u, 12.25f * uv.v, 0});
        uv.u = leanTowardDenserEdge(uv.u, edge[0], edge[1], chance);
        uv.v = leanTowardDenserEdge(uv.v, edge[2], edge[3], chance);
    }
}

void CVegetable::reserveIgAddInstances(CVegetableInstanceGroupReserve &reserve, TVegetableWater waterState,
                                       uint32 count) const
{
    kvassert(_Manager);
    if (_Shape)
        _Manager->reserveIgAddInstances(reserve, _Shape, waterState, count);
}

CMatrix CVegetable::variationAt(const CVector &position) const
{
    CMatrix variation;
    variation.rotateZ(RotZNoise.eval(position));
    variation.rotateX(RotXNoise.eval(position));
    variation.rotateY(RotYNoise.eval(position));

    // Scale noises left entirely at 0 mean no scaling; applying them would shrink the shape to
    // nothing.
    if (ScaleXYNoise.Base != 0 || ScaleXYNoise.Amplitude != 0 || ScaleZNoise.Base != 0 || ScaleZNoise.Amplitude != 0)
    {
        const float width = ScaleXYNoise.eval(position);
        variation.scale(CVector(width, width, ScaleZNoise.eval(position)));
    }
    return variation;
}

void CVegetable::generateInstance(CVegetableInstanceGroup *ig, const CMatrix &posMatrix, const CColorF &ambientModulate,
                                  const CColorF &diffuseModulate, float blendDistMax, TVegetableWater waterState,
                                  CVegetableUV8 dlmUV) const
{
    kvassert(_Manager);
    if (!_Shape)
        return;

    const CVector position = posMatrix.getPos();
    CColorF color(1, 1, 1, 1);
    ColorNoise.eval(position, color);
    // Only a lit shape takes the light colours; an unlit one keeps the plain noise colour.
    const CColorF ambient = _Shape->Lighted ? ambientModulate * color : color;
    const CColorF diffuse = _Shape->Lighted ? diffuseModulate * color : color;

    _Manager->addInstance(ig, _Shape, posMatrix * variationAt(position), ambient, diffuse,
                          BendAmountNoise.eval(position), BendPhaseNoise.eval(position), BendFrequencyScale,
                          blendDistMax, waterState, dlmUV);
}

} // namespace KV3D
