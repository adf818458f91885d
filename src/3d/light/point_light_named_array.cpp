/*
 * Keeps named point lights sorted so that lights with the same animated light and light group form
 * one contiguous run, and animates them run by run. build sorts the lights and cuts the runs.
 * After that, or after loading, initAnimatedLightIndex must bind the runs to a scene before
 * setPointLightFactor asks that scene for factors. A run is a range of positions in _PointLights,
 * so reordering the lights invalidates the runs.
 */
#include "wyx/3d/light/point_light_named_array.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <tuple>

namespace KV3D
{

namespace
{

// The tuple holds references into the light, so it must not outlive it.
auto runKey(const CPointLightNamed &light)
{
    return std::tie(light.AnimatedLight, light.LightGroup);
}

} // namespace

void CPointLightNamedArray::build(const std::vector<CPointLightNamed> &lights, std::vector<uint32> &remap)
{
    std::vector<uint32> order(lights.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so lights with equal keys keep their input order.
    std::ranges::stable_sort(order, {}, [&](uint32 index) { return runKey(lights[index]); });

    std::vector<CPointLightNamed> sorted;
    sorted.reserve(lights.size());
    remap.resize(lights.size());
    for (const uint32 index : order)
    {
        // The size before the push is the new position: keys B, B, A give the order 2, 0, 1 and
        // the remap {1, 2, 0}.
        remap[index] = static_cast<uint32>(sorted.size());
        sorted.push_back(lights[index]);
    }
    _PointLights = std::move(sorted);
    buildGroups();
}

void CPointLightNamedArray::buildGroups()
{
    _PointLightGroups.clear();
    for (uint32 index = 0; index < _PointLights.size(); ++index)
    {
        const CPointLightNamed &light = _PointLights[index];
        if (index == 0 || runKey(light) != runKey(_PointLights[index - 1]))
            _PointLightGroups.push_back(
                {.AnimatedLight = light.AnimatedLight, .LightGroup = light.LightGroup, .StartId = index});
        // EndId is exclusive: keys A, A, B become the runs [0, 2) and [2, 3).
        _PointLightGroups.back().EndId = index + 1;
    }
}

void CPointLightNamedArray::clear()
{
    _PointLights.clear();
    _PointLightGroups.clear();
}

void CPointLightNamedArray::initAnimatedLightIndex(const CScene &scene)
{
    for (CPointLightGroup &group : _PointLightGroups)
        group.AnimatedLightIndex = scene.getAnimatedLightIndex(group.AnimatedLight);
}

void CPointLightNamedArray::setPointLightFactor(const CScene &scene)
{
    for (const CPointLightGroup &group : _PointLightGroups)
    {
        const CRGBA factor = scene.getAnimatedLightFactor(group.AnimatedLightIndex, group.LightGroup);
        const CRGBA groupColor = scene.getLightmapGroupColor(group.LightGroup);
        kvassertAs(group.EndId <= _PointLights.size(), "endId<=_PointLights.size()");
        // Clamped as well as asserted, since EndId may come from a stream.
        for (size_t index = group.StartId; index < std::min<size_t>(group.EndId, _PointLights.size()); ++index)
            _PointLights[index].setLightFactor(factor, groupColor);
    }
}

void CPointLightNamedArray::CPointLightGroup::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(AnimatedLight, LightGroup, StartId, EndId);
    // The index is the scene's, which a file does not know; saving leaves the scene's binding in place.
    if (stream.isReading())
        AnimatedLightIndex = -1;
}

void CPointLightNamedArray::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_PointLights);
    if (version >= 1)
    {
        stream.serial(_PointLightGroups);
        return;
    }

    // Version 0 stored a run for each name, without light groups. Such lights are not animated.
    std::map<std::string, std::array<uint32, 2>> runs;
    // Read to move the stream past the runs, then dropped. With no groups, setPointLightFactor
    // touches no light.
    stream.serial(runs);
    _PointLightGroups.clear();
}

} // namespace KV3D
