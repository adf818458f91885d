/*
 * Moves the fades of the shadow maps on by one frame and has the maps to generate chosen. The
 * casters are first gathered with their distances into two lists, those around the camera and
 * those whose shadow may be on screen. Each list is then sorted and its nearest casters faded in,
 * up to a limit of its own. It runs after the clip walk, whose visibility results it reads.
 */
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/traversal/clip_trav.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <utility>

// Only the nearest casters get a shadow. The others fade out, each fade running from 0, shown, to 1, hidden.

namespace KV3D
{

namespace
{

// A whole fade takes two seconds: a frame of 0.1 s moves it by 0.05.
constexpr float FadePerSecond = 0.5f;
/// How far a caster is taken to reach beyond its position.
constexpr float CasterRadius = 3;
constexpr float InstantFadeSlope = 1000000;

} // namespace

void CClipTrav::clipShadowCasters()
{
    KV_TIMED_SCOPE("KV3D_TravClip_ShadowCasters");
    const float fadeStep = Scene->getElapsedTime() * FadePerSecond;
    gatherShadowCasters(fadeStep);
    fadeNearestCastersIn(fadeStep);
    // The steps above add and subtract without regard to the ends of the range, so the fades are
    // clamped once both are done.
    for (CTransform *caster : Scene->getShadowCasters())
        if (CShadowMap *shadowMap = caster->getShadowMap())
            shadowMap->clampFades();

    Scene->getRenderTrav().getShadowMapManager().chooseMapsToGenerate(Scene);
    prepareUnseenCasters();
}

bool CClipTrav::isShadowInScreen(const CTransform &caster) const
{
    const float reach = caster.getShadowMapMaxDepth() + CasterRadius;
    const auto isBeyond = [&](const CPlane &plane) { return plane.distance(caster.getWorldPos()) > reach; };
    // A caster out of view may still throw a shadow into it. It is taken as a sphere, with a
    // radius of 11 for a shadow depth of 8, and is ruled out only if the whole sphere lies beyond
    // one plane.
    return caster.isClipVisible() || std::ranges::none_of(WorldFrustumPyramid, isBeyond);
}

void CClipTrav::gatherShadowCasters(float fadeStep)
{
    const float fadeRange = Scene->getShadowMapFadeEnd() - Scene->getShadowMapFadeStart();
    // With a fade from 20 to 30 the slope is 0.1, and a caster at 25 gets 0.5. An empty or
    // reversed range would divide by zero or turn the fade round, so the steep slope makes it a
    // sudden cut at the start distance.
    const float fadeSlope = fadeRange > 0 ? 1 / fadeRange : InstantFadeSlope;

    _CastersAround.clear();
    _CastersInScreen.clear();
    for (CTransform *sc : Scene->getShadowCasters())
    {
        CShadowMap *shadowMap = sc->getShadowMap();
        kvassert(sc->canCastShadowMap());
        kvassert(shadowMap);
        if (!shadowMap)
            continue;

        // What is stuck to a skeleton is part of the skeleton's shadow.
        const bool casts = !sc->getAncestorSkeletonModel() && sc->isHrcVisible();
        const float distance = (sc->getWorldPos() - CamPos).norm();
        shadowMap->OutScreenFade += fadeStep;
        if (casts)
        {
            shadowMap->DistanceFade = (distance - Scene->getShadowMapFadeStart()) * fadeSlope;
            _CastersAround.push_back({sc, distance});
        }
        if (casts && isShadowInScreen(*sc))
        {
            Scene->getRenderTrav().getShadowMapManager().addVisibleCaster(sc);
            _CastersInScreen.push_back({sc, distance});
        }
        else
        {
            shadowMap->PendingFade += fadeStep;
        }
    }
}

void CClipTrav::fadeNearestCastersIn(float fadeStep)
{
    std::ranges::sort(_CastersAround, {}, &CCaster::Distance);
    const size_t numAround = std::min<size_t>(_CastersAround.size(), Scene->getMaxShadowCastersAround());
    // Takes back the step added while gathering and one more: with a step of 0.05 the fade changes
    // by 0.05 - 0.1 = -0.05.
    for (size_t rank = 0; rank < numAround; ++rank)
        _CastersAround[rank].Model->getShadowMap()->OutScreenFade -= 2 * fadeStep;

    // The time spent off screen is made up at once, so that turning round shows no shadow fading.
    std::ranges::sort(_CastersInScreen, {}, &CCaster::Distance);
    for (size_t rank = 0; rank < _CastersInScreen.size(); ++rank)
    {
        CShadowMap &shadowMap = *_CastersInScreen[rank].Model->getShadowMap();
        // After 10 frames off screen at 0.05 each, the first frame back moves the fade by 0.55.
        // The exchange empties the store, so that this time counts once.
        const float step = fadeStep + std::exchange(shadowMap.PendingFade, 0);
        shadowMap.InScreenFade += rank < Scene->getMaxShadowCastersInScreen() ? -step : step;
    }
}

void CClipTrav::prepareUnseenCasters()
{
    for (CTransform *sc : Scene->getShadowCasters())
    {
        // A caster out of view whose map is being generated still needs its light and its bones
        // for this frame.
        if (!sc->getStateFlag(CTransform::IsGeneratingShadowMap) || sc->isClipVisible())
            continue;
        kvassertAs(!sc->getAncestorSkeletonModel(), "sc->_AncestorSkeletonModel==NULL");
        if (sc->getStateFlag(CTransform::IsFinalLightable))
            Scene->getLightTrav().addLightedModel(sc);
        if (sc->getStateFlag(CTransform::IsSkeleton) && sc->getStateFlag(CTransform::IsAnimDetailable))
            Scene->getAnimDetailTrav().addVisibleModel(sc);
    }
}

} // namespace KV3D
