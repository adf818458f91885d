// The landscape's side of the vegetation.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/landscape_vegetable_block.h"
#include "wyx/3d/vegetation/vegetable_manager.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

// Switching off deletes the blocks of the patches but leaves the manager and what was registered
// with it. Each call with `on` set registers the vegetables of the tile bank again, before blocks
// are made.
void CLandscape::enableVegetable(bool on)
{
    _VegetableEnabled = on;
    if (on)
        TileBank.registerVegetables(_VegetableManager.get());
    forEachPatch(on ? &CPatch::createMissingVegetableBlocks : &CPatch::deleteAllVegetableBlocks);
}

// The plants come back with the next refinement.
void CLandscape::regrowVegetation()
{
    // Blocks have to go as a whole: one that stays in its distance class returns early from
    // `update` and would keep its old plants.
    forEachPatch(&CPatch::deleteAllVegetableBlocks);
    forEachPatch(&CPatch::createMissingVegetableBlocks);
}

void CLandscape::updateVegetation(const CVector &viewCenter)
{
    KV_TIMED_SCOPE("KV3D_Vegetable_Update");
    // The blocks come first, so the lighting update already finds the groups they created in this
    // call.
    for (CLandscapeVegetableBlock *block : _VegetableBlocks)
        block->update(viewCenter);
    _VegetableManager->updateLighting();
}

void CLandscape::setVegetableDensity(float density)
{
    // What the manager keeps is clamped: a density that clamps to the one in force changes nothing.
    const float previous = getVegetableDensity();
    // The old density has to be read before this call, as the comparison below is between two
    // values the manager kept.
    _VegetableManager->setGlobalDensity(density);
    if (getVegetableDensity() != previous)
        regrowVegetation();
}

// This is the density in force, which can differ from the one last asked for.
float CLandscape::getVegetableDensity() const
{
    return _VegetableManager->getGlobalDensity();
}

void CLandscape::loadVegetableTexture(const std::string &fileName)
{
    _VegetableManager->loadTexture(fileName);
}

// Hands over new light settings; the overload without arguments is the one that runs with each
// `updateVegetation`.
void CLandscape::setVegetableParams(CRGBA ambient, CRGBA diffuse, const CVector &lightDirection)
{
    _VegetableManager->updateLighting(ambient, diffuse, lightDirection);
}

void CLandscape::setVegetableWind(const CVector &direction, float frequency, float power, float bendMin)
{
    _VegetableManager->setWind(direction, frequency, power, bendMin);
}

void CLandscape::setVegetableTime(double time)
{
    _VegetableManager->setTime(time);
}

void CLandscape::setVegetableUpdateLightingTime(double time)
{
    _VegetableManager->setUpdateLightingTime(time);
}

void CLandscape::setVegetableUpdateLightingFrequency(float frequency)
{
    _VegetableManager->setUpdateLightingFrequency(frequency);
}

uint32 CLandscape::getNumVegetableFaceRendered() const
{
    return _VegetableManager->getNumVegetableFaceRendered();
}

void CLandscape::createVegetableBlendLayersModels(CScene *scene)
{
    _VegetableManager->createVegetableBlendLayersModels(scene);
}

} // namespace KV3D
