/*
 * Picks up to two point lights and one local ambient light for each instance that takes static
 * light and each cell inside a surface. Lights are gathered first, then buildPointLightOccluders
 * files them in a grid by position and gives each its own grid of obstacles, and
 * processIGPointLightRT makes the choices. A choice holds pointers and raises the use count of its
 * lights. Only when all choices are made are the used lights numbered and the pointers turned into
 * ids.
 */
#include "obstacle_grid.h"
#include "surface_cell_cursor.h"
#include "wyx/3d/bake/instance_lighter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{
namespace
{

using CPointLightRT = CInstanceLighter::CPointLightRT;

/// The light that is less attenuated at a position comes first; of two alike, the nearer.
struct CPointLightInfluenceOrder
{
    CVector Position;

    bool operator()(const CPointLightRT *a, const CPointLightRT *b) const { return rank(*a) < rank(*b); }

    // Smaller ranks sort first, so the influence is negated. With attenuation from 10 to 30, a
    // position at distance 15 has influence (30 - 15) / 20 = 0.75 and rank -0.75. Inside the
    // attenuation begin the influence is clamped to 1, and the distance alone decides between such
    // lights.
    std::pair<float, float> rank(const CPointLightRT &light) const
    {
        const float distance = (light.BoundSphere.Center - Position).norm();
        const float end = light.PointLight.getAttenuationEnd();
        const float span = end - light.PointLight.getAttenuationBegin();
        // Divided by the span, not multiplied by its inverse: the inverse of a span near the largest float is too
        // coarse to give 1, so that a light that reaches as far as floats go came out attenuated.
        const float influence = span > 0 ? (end - distance) / span : (end - distance) * light.InvAttenuationRange;
        // A light that reaches without end is not attenuated at all.
        return {std::isnan(influence) ? -1.0f : -std::clamp(influence, 0.0f, 1.0f), distance};
    }
};

/// The ambient light that the position lies deepest in, or null.
CPointLightRT *findLocalAmbient(const std::vector<CPointLightRT *> &lights, const CVector &position)
{
    CPointLightRT *best = nullptr;
    // Starting at 0 leaves out lights whose sphere the position is outside of or just touches. Of
    // two equal depths the earlier light stays.
    float bestDepth = 0;
    for (CPointLightRT *light : lights)
    {
        const float depth = light->BoundSphere.Radius - (light->BoundSphere.Center - position).norm();
        if (light->isAmbient() && depth > bestDepth)
        {
            best = light;
            bestDepth = depth;
        }
    }
    return best;
}

/// `place` is an instance or a corner of a grid.
template <class Place>
void writeLightIds(const CInstanceLighter::CLightChoice &choice, Place &place)
{
    const auto idOf = [](const CPointLightRT *light) { return light ? light->OutputId : NoLight; };
    // The ids are valid only after numberUsedLights has run. An empty slot gives NoLight.
    place.Light = {idOf(choice.Light[0]), idOf(choice.Light[1])};
    // The list ends at the first NoLight, which a light that found no room in the group has become.
    if (place.Light[0] == NoLight)
        std::swap(place.Light[0], place.Light[1]);
    place.LocalAmbientId = idOf(choice.LocalAmbientLight);
}

} // namespace

CInstanceLighter::CPointLightRT::CPointLightRT(const CPointLightNamed &light)
    : PointLight(light), BoundSphere(light.getPosition(), light.getAttenuationEnd())
{
    const float range = light.getAttenuationEnd() - light.getAttenuationBegin();
    // An empty or negative range gets a large finite factor instead of a division by zero.
    InvAttenuationRange = range > 0 ? 1 / range : 1e10f;
}

// The cheap tests come first, since the obstacle query is the costly one. Ambient lights are
// refused here because findLocalAmbient deals with them.
bool CInstanceLighter::CPointLightRT::isPointLit(const CVector &position, sint32 instanceComputed) const
{
    if (!BoundSphere.include(position) || isAmbient())
        return false;
    // A spot light can give nothing even within its sphere, so its attenuation is asked for as
    // well.
    if (PointLight.getType() == CPointLight::SpotLight && PointLight.computeAttenuationAt(position) == 0)
        return false;
    return std::ranges::none_of(OccluderGrid.query(position), [&](const CTriangle *obstacle)
                                { return obstacle->blocks(BoundSphere.Center, position, instanceComputed); });
}

void CInstanceLighter::addStaticPointLight(const CPointLightNamed &light, const char * /*igName*/)
{
    refuseOnceUsed();
    _StaticPointLights.emplace_back(light);
}

void CInstanceLighter::buildPointLightOccluders(uint32 gridSize, float gridCellSize,
                                                const std::vector<CTriangle> &obstacles, bool doShadow)
{
    if (_StaticPointLights.empty())
        return;

    _StaticPointLightQuadGrid.create(gridSize, gridCellSize);
    CObstacleGrid obstacleGrid(obstacles, gridSize, gridCellSize);
    for (size_t index = 0; index < _StaticPointLights.size(); ++index)
    {
        progressAt("Compute Influences of PointLights 1/2", index, _StaticPointLights.size());
        CPointLightRT &light = _StaticPointLights[index];
        const auto &[center, radius] = light.BoundSphere;
        const CVector halfSize(radius, radius, radius);
        // The grid keeps the address of the light, so the list of lights must be complete by now.
        // A box is wider than its sphere, so a query can return lights that do not reach the
        // position; isPointLit tests the sphere itself.
        _StaticPointLightQuadGrid.insert(center - halfSize, center + halfSize, &light);

        // Without shadows the grid stays empty and can be small, but it must exist, since
        // isPointLit queries it either way.
        light.OccluderGrid.create(center, doShadow ? 16 : 4);
        if (doShadow && !light.isAmbient())
        {
            for (const CTriangle *obstacle : obstacleGrid.findNear(center, radius))
                light.OccluderGrid.insert(obstacle->Triangle, obstacle);
        }
        light.OccluderGrid.compile();
        // chooseLights only ever adds to this count.
        light.UseCount = 0;
    }
}

void CInstanceLighter::processIGPointLightRT(std::vector<CPointLightNamed> &usedLights)
{
    for (uint32 index = 0; index < _Instances.size(); ++index)
    {
        if (!_Instances[index].StaticLightEnabled)
            continue;
        progressAt("Compute Influences of PointLights 2/2", index, _Instances.size());
        chooseLights(_InstanceInfos[index].Center, static_cast<sint32>(index), _InstanceInfos[index]);
    }
    forEachCell(true, "Compute PointLights on Surfaces",
                [this](const CSurfaceCellCursor &cell)
                { chooseLights(cell.getCurrentCellInfo().Center, NoInstance, cell.getCurrentCellInfo()); });

    // This has to stand between the two passes: it needs the use counts of every choice, and
    // writeLightIds needs the ids that it gives.
    numberUsedLights(usedLights);

    for (uint32 index = 0; index < _Instances.size(); ++index)
    {
        if (_Instances[index].StaticLightEnabled)
            writeLightIds(_InstanceInfos[index], _Instances[index]);
    }
    forEachCell(true, nullptr,
                [](const CSurfaceCellCursor &cell)
                { writeLightIds(cell.getCurrentCellInfo(), cell.getCurrentCell()); });
}

void CInstanceLighter::chooseLights(const CVector &position, sint32 instanceComputed, CLightChoice &choice)
{
    std::vector<CPointLightRT *> lights;
    _StaticPointLightQuadGrid.query(position, position, lights);

    // Assigned through CLightChoice, so the other members of the instance or cell info keep their
    // values.
    choice = {};
    choice.LocalAmbientLight = findLocalAmbient(lights, position);
    if (choice.LocalAmbientLight)
        ++choice.LocalAmbientLight->UseCount;

    // This must follow the search for the local ambient light, because isPointLit drops ambient
    // lights from the list.
    std::erase_if(lights, [&](const CPointLightRT *light) { return !light->isPointLit(position, instanceComputed); });
    std::ranges::stable_sort(lights, CPointLightInfluenceOrder{position});
    // With fewer lights than slots, the remaining slots stay null.
    for (size_t slot = 0; slot < std::min(lights.size(), choice.Light.size()); ++slot)
    {
        choice.Light[slot] = lights[slot];
        ++lights[slot]->UseCount;
    }
}

void CInstanceLighter::numberUsedLights(std::vector<CPointLightNamed> &usedLights)
{
    usedLights.clear();
    for (CPointLightRT &light : _StaticPointLights)
    {
        // No choice points to an unused light, so its id is never read.
        if (light.UseCount == 0)
            continue;
        // The id is the index in `usedLights`: the third used light gets 2. Once the size reaches
        // NoLight nothing more is added, so every later used light becomes NoLight too.
        light.OutputId = static_cast<uint8>(usedLights.size());
        if (light.OutputId != NoLight)
            usedLights.push_back(light.PointLight);
        else
            kverror("ERROR: Too many Static Point Lights influence the IG!!");
    }
}

} // namespace KV3D
