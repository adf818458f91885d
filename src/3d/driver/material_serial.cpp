/*
 * Reads and writes a material with one sequence of calls for both directions, so the order of the
 * calls is the file format. Version checks skip what older files lack. The flags come early
 * because they decide whether addressing modes and texture matrices follow.
 */
#include "wyx/3d/driver/material.h"
#include "wyx/misc/stream/stream.h"

using namespace KVMISC;

namespace KV3D
{

void CMaterial::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(9);
    stream.serial(_ShaderType, _Flags, _SrcBlend, _DstBlend, _ZFunction, _ZBias);
    stream.serial(_Color, _Emissive, _Ambient, _Diffuse, _Specular);
    if (version >= 2)
        stream.serial(_Shininess);
    if (version >= 5)
        stream.serial(_AlphaTestThreshold);
    if (version >= 8)
        stream.serial(_TexCoordGenMode);
    else
        _TexCoordGenMode = 0;

    serialStages(stream, version);
    if (version >= 3)
        serialLightMaps(stream, version);
    if (version >= 4 && texAddrEnabled())
        stream.serial(_TexAddrMode);
    // This must run before the matrices are read. It allocates them, and isUserTexMatEnabled
    // answers false while there are none, so their data would be left in the stream.
    if (stream.isReading())
        finishReading();

    if (version >= 6)
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
            if (isUserTexMatEnabled(stage))
                stream.serial(_TexUserMat[stage]);
}

void CMaterial::serialStages(IStream &stream, uint32 version)
{
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
    {
        stream.serialPolymorphicPtr(_Textures[stage]);
        if (version >= 1)
            _TexEnvs[stage].serial(stream, version >= 9);
        else
            _TexEnvs[stage] = {};
    }
}

void CMaterial::serialLightMaps(IStream &stream, uint32 version)
{
    // The shortest record is that of versions below 7: a factor and a texture pointer.
    constexpr size_t SmallestRecord = sizeof(CRGBA) + sizeof(uint64);
    const uint32 count = stream.serialCount(_LightMaps.size(), SmallestRecord);
    if (stream.isReading())
        _LightMaps.assign(count, {});

    for (CLightMap &lightMap : _LightMaps)
    {
        if (version >= 7)
        {
            // From version 7 on each light map has a version of its own. A record of version 0
            // leaves Color2 at its default.
            const uint32 recordVersion = stream.serialClassVersion(1);
            stream.serial(lightMap.Factor, lightMap.Color1);
            if (recordVersion >= 1)
                stream.serial(lightMap.Color2);
        }
        else
        {
            stream.serial(lightMap.Factor);
        }
        stream.serialPolymorphicPtr(lightMap.Texture);
    }
    if (version >= 7)
        stream.serial(_LightMapFlag);
}

void CMaterial::finishReading()
{
    // With this flag set, the stored lighting colours are replaced by the standard ones.
    if (hasFlag(IDRV_MAT_DEFAULT_LIGHTING))
    {
        _Emissive = _Specular = CRGBA::Black;
        _Ambient = CRGBA::White;
        setDiffuse(CRGBA::White);
    }
    _Touched = TouchedAll;
    // Matrices exist for every stage or for none. Those not in the file stay at identity.
    _TexUserMat.assign(hasFlag(IDRV_MAT_ANY_USER_TEX_MAT) ? IDRV_MAT_MAXTEXTURES : 0, CMatrix::Identity);
}

} // namespace KV3D
