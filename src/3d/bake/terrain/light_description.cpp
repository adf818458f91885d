// The range of each setting.

#include "wyx/3d/bake/terrain_illuminator.h"
#include "wyx/misc/runtime/exception.h"

#include <bit>
#include <cmath>

namespace KV3D
{

namespace
{

// Throws at once, so a description with several bad settings reports the first that check() comes
// to.
void require(bool holds, const char *key, const char *range)
{
    if (!holds)
        throw KVMISC::Exception("%s must be %s", key, range);
}

void requireFinite(float value, const char *key)
{
    require(std::isfinite(value), key, "finite");
}

// NaN fails the comparison, and infinity, which passes it, is stopped by the second test.
void requirePositive(float value, const char *key)
{
    require(value > 0 && std::isfinite(value), key, "above 0");
}

void requireResolution(uint32 pixels, const char *key)
{
    require(pixels >= 1 && pixels <= 1 << 24, key, "from 1 to 16777216");
}

} // namespace

void CTerrainIlluminator::CLightDesc::check() const
{
    // Zero has no bit set, so it is refused along with sizes such as 48.
    require(std::has_single_bit(GridSize) && GridSize <= 32768, "quad_grid_size", "a power of two up to 32768");
    requirePositive(GridCellSize, "quad_grid_cell_size");
    requirePositive(GlobalIlluminationCellSize, "global_illumination_cell_size");
    // The divisor is known to be above 0 by now. CSkyLight truncates this ratio to its cells per
    // side: at least 1, and at most 8192 x 8192 of them. With cells of 2, lengths from 2 to 16384
    // pass.
    const float skyCells = GlobalIlluminationLength / GlobalIlluminationCellSize;
    require(skyCells >= 1 && skyCells <= 8192, "global_illumination_length",
            "from 1 to 8192 times global_illumination_cell_size");

    // A component that is infinite or NaN makes the norm so too, which lets one test cover all
    // three.
    requireFinite(SunDirection.norm(), "sun_direction");
    require(!Shadow || SunDirection.norm() > 0, "sun_direction", "other than 0 to cast shadows");
    requireFinite(SunCenter.norm(), "sun_center");
    requirePositive(SunDistance, "sun_distance");
    require(SunFov > 0 && SunFov < std::numbers::pi_v<float>, "sun_fov", "between 0 and pi radians");
    requireFinite(SunRadius, "sun_radius");
    requireResolution(ZBufferLandscapeSize, "zbuffer_landscape_size");
    requireResolution(ZBufferObjectSize, "zbuffer_object_size");
    // The square of this is the number of landscape depth buffers, so 256 asks for 65536.
    require(SoftShadowSamplesSqrt >= 1 && SoftShadowSamplesSqrt <= 256, "soft_shadow_samples_sqrt", "from 1 to 256");
    require(SoftShadowJitter >= 0 && SoftShadowJitter <= 1, "soft_shadow_jitter", "from 0 to 1");

    requireFinite(WaterShadowBias, "water_shadow_bias");
    requireFinite(WaterAmbient, "water_ambient");
    requireFinite(WaterDiffuse, "water_diffuse");
    requireFinite(SkyIntensity, "sky_intensity");
    requireFinite(VegetableHeight, "vegetable_height");
}

} // namespace KV3D
