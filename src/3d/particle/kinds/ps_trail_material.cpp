/*
 * Chooses the texture stages that combine a trail's vertex colour, constant colour and fading
 * gradient, using as few as the mode needs.
 */
#include "ps_trail_material.h"

#include "wyx/3d/particle/kinds/ps_material.h"

namespace KV3D
{

void setupUntexturedTrailStages(CPSMaterial &material, bool scheme, bool globalColor, bool fading, ITexture *gradient)
{
    using TTexSource = CMaterial::TTexSource;
    CMaterial &mat = material.getMaterial();
    clearTrailStages(mat);
    if (scheme && fading)
    {
        mat.setTexture(0, gradient);
        // A stage multiplies two sources, so gradient, constant and vertex colour together take
        // two stages, the second working on the first one's result. Without the global colour one
        // is enough.
        material.forceTexturedMaterialStages(globalColor ? 2 : 1);
        if (globalColor)
        {
            setupModulatedStage(mat, 0, TTexSource::Texture, TTexSource::Constant);
            setupModulatedStage(mat, 1, TTexSource::Previous, TTexSource::Diffuse);
        }
        else
        {
            setupModulatedStage(mat, 0, TTexSource::Texture, TTexSource::Diffuse);
        }
    }
    else if ((scheme && globalColor) || (!scheme && fading))
    {
        material.forceTexturedMaterialStages(1);
        setupModulatedStage(mat, 0, TTexSource::Diffuse, TTexSource::Constant);
    }
    else
    {
        material.forceTexturedMaterialStages(0);
    }
}

} // namespace KV3D
