/*
 * Finds the static lighting at a position on a surface from a grid of corners that store light
 * indices and a sun contribution. The position becomes two corners and two fixed-point weights for
 * each axis, and their products weight the four corners around it. Sun and ambient are averaged in
 * integers here, while the point lights go through the interpolator.
 */
#include "wyx/3d/instance_group/surface_light_grid.h"

#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/light/light_influence_interpolator.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <array>

namespace KV3D
{

namespace
{

// The lookup below names exactly two lights for each corner on both sides, so a change of either
// count must fail here.
static_assert(CSurfaceLightGrid::NumLightPerCorner == 2);
static_assert(CLightInfluenceInterpolator::NumLightPerCorner == 2);

/// The two corners that a position lies between along one axis.
struct CAxisSample
{
    std::array<uint32, 2> Corner;
    /// They add up to 256.
    std::array<uint32, 2> Weight;
};

// With 4 corners, coordinate 1.25 becomes 320, which gives cell 1, corners 1 and 2, and weights
// 192 and 64. `cornerCount` must not be 0, or the subtraction wraps.
CAxisSample sampleAxis(float gridCoordinate, uint32 cornerCount)
{
    const sint64 last = cornerCount - 1;
    const sint64 fixed = std::clamp<sint64>(KVMISC::floorToInt(gridCoordinate * 256), 0, last * 256);
    // Stops one cell short of the last corner: with 4 corners, coordinate 3 gives cell 2 with the
    // full 256 on corner 3. A single corner is used twice, with weights 256 and 0.
    const sint64 cell = std::min(fixed >> 8, std::max<sint64>(last - 1, 0));
    const auto fraction = static_cast<uint32>(fixed - cell * 256);
    return {{static_cast<uint32>(cell), static_cast<uint32>(std::min(cell + 1, last))}, {256 - fraction, fraction}};
}

/// A mean of ambient colours whose weights, in 65536ths, the sun's ambient colour makes up to 1.
class CAmbientMean
{
public:
    void add(CRGBA color, uint32 weight)
    {
        // The weights of one lookup add up to at most 65536, so a sum stays within 65536 * 255 and
        // fits 32 bits.
        _Red += weight * color.R;
        _Green += weight * color.G;
        _Blue += weight * color.B;
        _Weight += weight;
    }

    CRGBA getWith(CRGBA sunAmbient) const
    {
        CRGBA mean;
        // The sun fills what the corners with an ambient light leave over: if those weigh 32768
        // together, it is scaled by 128 of 256.
        mean.modulateFromScalar(sunAmbient, 256 - (_Weight >> 8));
        mean.addRGBClamped(mean, CRGBA(uint8(_Red >> 16), uint8(_Green >> 16), uint8(_Blue >> 16)));
        return mean;
    }

private:
    uint32 _Red = 0;
    uint32 _Green = 0;
    uint32 _Blue = 0;
    uint32 _Weight = 0;
};

} // namespace

void CSurfaceLightGrid::getStaticLightSetup(CRGBA sunAmbient, const CVector &localPos,
                                            std::vector<CPointLightInfluence> &lights, uint8 &sunContribution,
                                            const CIGSurfaceLight &surfaceLight, CRGBA &localAmbient) const
{
    // An empty grid leaves every output as the caller had it.
    if (Cells.empty())
        return;

    CInstanceGroup *group = surfaceLight.getOwner();
    // Without an owner no index yields a light, and only the sun's part remains.
    const auto findLight = [group](uint8 index) { return group ? group->findStaticLight(index) : nullptr; };

    const CAxisSample x = sampleAxis((localPos.x - Origin.x) * surfaceLight.getInvCellSize(), Width);
    const CAxisSample y = sampleAxis((localPos.y - Origin.y) * surfaceLight.getInvCellSize(), Height);

    CLightInfluenceInterpolator interpolator;
    CAmbientMean ambient;
    uint32 sunSum = 0;
    for (uint32 i = 0; i < interpolator.Corners.size(); ++i)
    {
        // The low bit of `i` picks the side along x and the high bit the side along y, so corner 2
        // is near in x and far in y.
        const CCellCorner &corner = Cells[y.Corner[i / 2] * Width + x.Corner[i % 2]];
        const uint32 weight = x.Weight[i % 2] * y.Weight[i / 2];

        if (CPointLightNamed *first = findLight(corner.Light[0]))
            interpolator.Corners[i].Lights = {first, findLight(corner.Light[1])};
        sunSum += weight * corner.SunContribution;
        if (const CPointLightNamed *light = findLight(corner.LocalAmbientId))
            ambient.add(light->computeLocalAmbient(sunAmbient), weight);
    }

    interpolator.interpolate(lights, static_cast<float>(x.Weight[1]) / 256, static_cast<float>(y.Weight[1]) / 256);
    // The four weights add up to 65536, so corners that all hold 200 give exactly 200.
    sunContribution = static_cast<uint8>(sunSum >> 16);
    const CRGBA mean = ambient.getWith(sunAmbient);
    // The caller's alpha is kept.
    localAmbient.set(mean.R, mean.G, mean.B, localAmbient.A);
}

void CSurfaceLightGrid::CCellCorner::serial(IStream &stream)
{
    // Version 0 has no ambient index, and in later data it precedes the other fields.
    if (stream.serialClassVersion(1) >= 1)
        stream.serial(LocalAmbientId);
    else
        LocalAmbientId = NoLight;
    stream.serial(SunContribution, Light[0], Light[1]);
}

void CSurfaceLightGrid::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Origin, Width, Height, Cells);
    // The lookup indexes `Cells` by width and height, so a mismatch must not get through. The
    // product is taken in 64 bits so that it cannot wrap to a matching size.
    stream.checkData(Cells.size() == uint64{Width} * Height, "a light grid's corners do not match its size");
}

} // namespace KV3D
