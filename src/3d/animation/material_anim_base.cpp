/*
 * Fills the default tracks of an animated material from an ordinary material, looks up its
 * animated textures, and serialises the whole. The defaults hold the value of each material
 * property as a constant track.
 */
#include "wyx/3d/animation/animated_material.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CTexMatDefaultTracks::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Tracks[TexMatUTrans], Tracks[TexMatVTrans], Tracks[TexMatUScale], Tracks[TexMatVScale]);
}

void CMaterialAnimBase::initFromMaterial(const CMaterial &material)
{
    DefaultAmbient.setDefault(material.getAmbient());
    DefaultDiffuse.setDefault(material.getDiffuse());
    DefaultSpecular.setDefault(material.getSpecular());
    DefaultShininess.setDefault(material.getShininess());
    DefaultEmissive.setDefault(material.getEmissive());
    // Opacity goes from the 0 to 255 scale to 0 to 1, so 51 becomes 0.2.
    DefaultOpacity.setDefault(material.getOpacity() / 255.f);

    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
    {
        // A stage without a user texture matrix keeps the default tracks it already had.
        if (!material.isUserTexMatEnabled(stage))
            continue;
        std::array<float, TexMatParameterCount> values{};
        material.decompUserTexMat(stage, values[TexMatUTrans], values[TexMatVTrans], values[TexMatWRot],
                                  values[TexMatUScale], values[TexMatVScale]);
        for (uint32 parameter = 0; parameter < TexMatParameterCount; ++parameter)
            DefaultTexMats[stage].Tracks[parameter].setDefault(values[parameter]);
    }
}

ITexture *CMaterialAnimBase::getAnimatedTexture(uint32 id) const
{
    const auto found = _AnimatedTextures.find(id);
    // The map keeps its hold on the texture; the caller gets a plain pointer, null for an unknown
    // id.
    return found == _AnimatedTextures.end() ? nullptr : found->second.get();
}

void CMaterialAnimBase::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(Name, DefaultAmbient, DefaultDiffuse, DefaultSpecular, DefaultShininess, DefaultEmissive,
                  DefaultOpacity, DefaultTexture, _AnimatedTextures);
    // Version 0 streams have no texture matrix tracks, and reading one leaves DefaultTexMats as
    // they were.
    if (version >= 1)
        stream.serial(DefaultTexMats);
}

} // namespace KV3D
