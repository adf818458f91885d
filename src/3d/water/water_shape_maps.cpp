// The textures of a water shape.

#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <span>
#include <utility>

using KVMISC::CVec2;

namespace KV3D
{

namespace
{

// Reports a bad index and also returns the verdict, so that callers can go on: setters then do
// nothing, and getters fall back to slot 1.
bool checkBumpIndex(uint32 k)
{
    kvassert(k < 2);
    return k < 2;
}

bool checkEnvIndex(uint32 index)
{
    kvassert(index < 2);
    return index < 2;
}

// The colours must not be empty, since their number is the divisor. The mean is cut to a whole
// number: 10 and 13 give 11.
CRGBA averageColors(std::span<const CRGBA> colors)
{
    const auto average = [&](uint8 CRGBA::*channel)
    {
        // Wide enough that the channel values of a large texture do not overflow it.
        uint64 sum = 0;
        for (const CRGBA &color : colors)
            sum += color.*channel;
        return static_cast<uint8>(sum / colors.size());
    };
    return {average(&CRGBA::R), average(&CRGBA::G), average(&CRGBA::B), average(&CRGBA::A)};
}

} // namespace

void CWaterShape::setHeightMap(uint32 k, ITexture *texture)
{
    if (!checkBumpIndex(k))
        return;
    // The bump texture is made once for a slot and then reused, and only the height map in it
    // changes.
    if (!_BumpMaps[k])
        _BumpMaps[k] = new CTextureBump;
    _BumpMaps[k]->setNormalize(true);
    _BumpMaps[k]->setHeightMap(texture);
    // Asks the next updateBumpNormalizationFactors() to work out the factor of this slot again.
    _BumpFactorTouched[k] = true;
}

ITexture *CWaterShape::getHeightMap(uint32 k) const
{
    const CTextureBump *bump = getBumpMap(k);
    return bump ? bump->getHeightMap() : nullptr;
}

CTextureBump *CWaterShape::getBumpMap(uint32 k) const
{
    return _BumpMaps[checkBumpIndex(k) ? k : 1];
}

void CWaterShape::setHeightMapScale(uint32 k, const CVec2 &scale)
{
    if (checkBumpIndex(k))
        _HeightMapScale[k] = scale;
}

CVec2 CWaterShape::getHeightMapScale(uint32 k) const
{
    return _HeightMapScale[checkBumpIndex(k) ? k : 1];
}

void CWaterShape::setHeightMapSpeed(uint32 k, const CVec2 &speed)
{
    if (checkBumpIndex(k))
        _HeightMapSpeed[k] = speed;
}

CVec2 CWaterShape::getHeightMapSpeed(uint32 k) const
{
    return _HeightMapSpeed[checkBumpIndex(k) ? k : 1];
}

void CWaterShape::updateBumpNormalizationFactors()
{
    for (size_t k = 0; k < _BumpMaps.size(); ++k)
    {
        // Reads the mark and clears it in one step, so the costly generation below runs once after
        // a change and not on each call.
        if (!std::exchange(_BumpFactorTouched[k], false))
            continue;
        // Remains the factor of a slot that has no bump texture.
        _BumpNormalizationFactor[k] = 1;
        if (CTextureBump *bump = _BumpMaps[k])
        {
            bump->generate();
            // Taken between generating the texture and letting it go.
            _BumpNormalizationFactor[k] = bump->getDsDtScale();
            bump->releaseIfReleasable();
        }
    }
}

float CWaterShape::getBumpNormalizationFactor(uint32 k) const
{
    return _BumpNormalizationFactor[checkBumpIndex(k) ? k : 1];
}

void CWaterShape::setEnvMap(uint32 index, ITexture *texture)
{
    if (checkEnvIndex(index))
        _EnvMaps[index] = texture;
}

ITexture *CWaterShape::getEnvMap(uint32 index) const
{
    return _EnvMaps[checkEnvIndex(index) ? index : 1];
}

void CWaterShape::setUseSceneWaterEnvMap(uint32 index, bool use)
{
    if (checkEnvIndex(index))
        _UseSceneWaterEnvMap[index] = use;
}

bool CWaterShape::getUseSceneWaterEnvMap(uint32 index) const
{
    return _UseSceneWaterEnvMap[checkEnvIndex(index) ? index : 1];
}

// Generates and converts the first environment map on the first call only, and later calls return
// the kept result. The second map plays no part.
CRGBA CWaterShape::computeMeanEnvColor()
{
    if (_MeanEnvColor)
        return *_MeanEnvColor;

    // Plain blue stands when there is no map, when the map is empty or when it cannot be converted
    // to RGBA.
    _MeanEnvColor = CRGBA(0, 0, 255);
    if (ITexture *map = _EnvMaps[0])
    {
        map->generate();
        // The size is tested first, which also keeps averageColors() from dividing by zero.
        if (map->getSize() != 0 && map->convertToType(KVMISC::CBitmap::RGBA))
            _MeanEnvColor = averageColors(map->getColors());
        map->release();
    }
    return *_MeanEnvColor;
}

// Keeps the shape registered just while at least one of its environment maps is a blend texture.
// setEnvMap() does not do this itself, so a change of maps takes effect here.
void CWaterShape::updatePoolRegistration()
{
    // An empty slot casts to null as well and so counts as no blend.
    const auto isBlend = [](const ITexture *map) { return dynamic_cast<const CTextureBlend *>(map) != nullptr; };
    CWaterPoolManager &manager = CWaterPoolManager::getInstance();
    // Unregistering a shape that is not listed does no harm, but registering one twice is
    // reported, hence the test in the other branch.
    if (std::ranges::none_of(_EnvMaps, isBlend))
        manager.unregisterWaterShape(this);
    else if (!manager.isWaterShapeRegistered(this))
        manager.registerWaterShape(this);
}

void CWaterShape::setDiffuseMapMatrix(const CVec2 &column0, const CVec2 &column1, const CVec2 &pos)
{
    // The offset comes last, and getDiffuseMapMatrix() relies on this order.
    _DiffuseMapMatrix = {column0, column1, pos};
}

void CWaterShape::getDiffuseMapMatrix(CVec2 &column0, CVec2 &column1, CVec2 &pos) const
{
    column0 = _DiffuseMapMatrix[0];
    column1 = _DiffuseMapMatrix[1];
    pos = _DiffuseMapMatrix[2];
}

} // namespace KV3D
