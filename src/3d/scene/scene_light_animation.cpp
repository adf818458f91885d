/*
 * Makes an animated light of each differently named lightmap track in the automatic animation set,
 * with an index, a lightmap, and a mixer and playlist of its own. Changing the set rebuilds them
 * all and binds the scene's instance groups, meshes and landscapes to the new indices. At each
 * step `animateLights` plays the tracks into the lightmaps, which are then combined with the light
 * group colors and passed on to the registered instance groups.
 */
#include "wyx/3d/animation/animated_lightmap.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>
#include <set>

namespace KV3D
{

void CScene::setAutomaticAnimationSet(CAnimationSet *animationSet)
{
    // Done while `_AutomaticAnimationSet` still names the former set, by which the mixers to drop
    // are recognized. Setting the same set again rebuilds the lights but leaves the models'
    // animations running.
    if (animationSet != _AutomaticAnimationSet)
        stopAutomaticAnimations();
    // The play lists go before the lightmaps, because their mixers' channels point into them.
    _LightPlayLists.deleteAll();
    _AnimatedLightIndexes.clear();
    _AnimatedLightmaps.clear();
    _LightGroupColors.clear();
    _AutomaticAnimationSet = animationSet;
    if (animationSet)
    {
        for (uint32 animationId = 0; animationId < animationSet->getAnimationCount(); ++animationId)
        {
            std::set<std::string> trackNames;
            animationSet->getAnimation(animationId)->getTrackNames(trackNames);
            for (const std::string &trackName : trackNames)
                if (trackName.starts_with("LightmapController."))
                    addAnimatedLight(trackName, animationId);
        }
    }
    rebindAnimatedLights();
}

void CScene::rebindAnimatedLights()
{
    // What is already in the scene holds the indices of the former set's lights.
    for (CInstanceGroup *group : _AnimatedIgSet)
        group->getPointLightArray().initAnimatedLightIndex(*this);
    for (const auto &model : _Models)
    {
        if (model->getStateFlag(CTransform::IsMeshBaseInstance))
            static_cast<CMeshBaseInstance &>(*model).bindAnimatedLights(*this);
        else if (auto *landscape = dynamic_cast<CLandscapeModel *>(model.get()))
            landscape->Landscape.bindPointLightsToScene(*this);
    }
}

void CScene::stopAutomaticAnimations()
{
    // Their mixers read the set that the scene is letting go, which may then be deleted.
    for (const auto &model : _Models)
    {
        // A model keeps its mixer if it lacks the flag or reads another set.
        const CChannelMixer *mixer = model->getChannelMixer();
        if (model->getStateFlag(CTransform::IsDeleteChannelMixer) && mixer &&
            mixer->getAnimationSet() == _AutomaticAnimationSet)
            model->registerToChannelMixer(nullptr, {});
    }
}

void CScene::addAnimatedLight(const std::string &trackName, uint32 animationId)
{
    // Only what follows the last dot counts: "LightmapController.room.lamp" and
    // "LightmapController.lamp" both give "lamp", and the first one met keeps the name.
    const std::string name = trackName.substr(trackName.rfind('.') + 1);
    // The size before the lightmap is added is the index that it will have, which keeps the map
    // and the vector in step.
    if (!_AnimatedLightIndexes.emplace(name, _AnimatedLightmaps.size()).second)
        return;

    // Held by pointer, so the address given to the mixer's channel stays good when the vector
    // grows.
    CAnimatedLightmap &lightmap = *_AnimatedLightmaps.emplace_back(std::make_unique<CAnimatedLightmap>(0));
    lightmap.setName(trackName);

    constexpr uint32 Factor = CAnimatedLightmap::FactorValue;
    auto mixer = std::make_unique<CChannelMixer>();
    mixer->setAnimationSet(_AutomaticAnimationSet);
    mixer->addChannel(trackName, &lightmap, lightmap.getValue(Factor), lightmap.getDefaultTrack(Factor), Factor,
                      CAnimatedLightmap::OwnerBit, false);

    auto playlist = std::make_unique<CAnimationPlaylist>();
    playlist->setAnimation(0, animationId);
    playlist->setWrapMode(0, CAnimationPlaylist::Repeat);
    // They are the manager's until its deleteAll.
    _LightPlayLists.addPlaylist(playlist.release(), mixer.release());
}

void CScene::animateLights(double time)
{
    // The order matters: the tracks write the factors, the group colors are computed from them,
    // and the instance groups read the result.
    _LightPlayLists.animate(time);
    for (const auto &lightmap : _AnimatedLightmaps)
        lightmap->updateGroupColors(_LightGroupColors);
    for (CInstanceGroup *group : _AnimatedIgSet)
        group->setPointLightFactor(*this);
}

sint32 CScene::getAnimatedLightIndex(const std::string &name) const
{
    const auto found = _AnimatedLightIndexes.find(name);
    // The -1 for an unknown name can be handed to `getAnimatedLightFactor`, which then uses the
    // group's color alone.
    return found != _AnimatedLightIndexes.end() ? static_cast<sint32>(found->second) : -1;
}

void CScene::setLightGroupColor(uint32 lightGroup, CRGBA color)
{
    // Setting group 5 in an empty list makes six entries, with 0 to 4 white. Widening before the
    // addition keeps the largest index from wrapping to 0.
    if (lightGroup >= _LightGroupColors.size())
        _LightGroupColors.resize(size_t{lightGroup} + 1, CRGBA::White);
    _LightGroupColors[lightGroup] = color;
}

CRGBA CScene::getLightmapGroupColor(uint32 lightGroup) const
{
    return lightGroup < _LightGroupColors.size() ? _LightGroupColors[lightGroup] : CRGBA::White;
}

CRGBA CScene::getAnimatedLightFactor(sint32 animatedLight, uint32 lightGroup) const
{
    const bool animated = animatedLight >= 0 && animatedLight < std::ssize(_AnimatedLightmaps);
    return animated ? _AnimatedLightmaps[animatedLight]->getFactor(lightGroup) : getLightmapGroupColor(lightGroup);
}

void CScene::addInstanceGroupForLightAnimation(CInstanceGroup *ig)
{
    // A group listed twice would have its factors set twice a step. The list doesn't own its
    // groups, so one has to be removed before it is destroyed.
    const bool isNew = std::ranges::count(_AnimatedIgSet, ig) == 0;
    kvassert(ig);
    kvassertAs(isNew, "_AnimatedIgSet.find(ig) == _AnimatedIgSet.end()");
    if (ig && isNew)
        _AnimatedIgSet.push_back(ig);
}

void CScene::removeInstanceGroupForLightAnimation(CInstanceGroup *ig)
{
    kvassert(ig);
    std::erase(_AnimatedIgSet, ig);
}

} // namespace KV3D
