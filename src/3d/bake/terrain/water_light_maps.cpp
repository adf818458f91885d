/*
 * Bakes sun, ambient and sky light into the picture files behind lightable water surfaces. For
 * each shape in turn the picture is read from disk, the rectangle that the water covers in it is
 * found through the texture's mapping, the columns of that rectangle are shared out among the
 * workers, and a .tga picture goes back to the path it came from. An Exception raised for one
 * shape is logged and turned into false, and the shapes after it are still lit. The count of
 * earlier points runs on from shape to shape, so their order decides the jitter that each gets.
 */
#include "water_light_maps.h"

#include "wyx/3d/bake/terrain/sky_light.h"
#include "wyx/3d/bake/terrain/sun_shadows.h"
#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr const char *Step = "Processing lightable shapes";

/// Ends excluded.
struct CPixelWindow
{
    sint32 MinX = 0;
    sint32 MinY = 0;
    sint32 MaxX = 0;
    sint32 MaxY = 0;
};

/// Not through the texture, whose placeholder for a file that it cannot use would be written over that file.
CBitmap loadColorMap(const std::string &path)
{
    CBitmap picture;
    picture.setLoadGreyAsAlpha(false);
    readFile(path, [&](CIFile &file) { picture.load(file); });
    // The painting writes CRGBA pixels, so any other layout is converted here or refused.
    if (picture.getSize() == 0 || !picture.convertToType(CBitmap::RGBA))
        throw Exception(path + " holds no picture");
    return picture;
}

// Scales the water's texture mapping from fractions of the picture to pixels: in a picture 256
// wide, a u of 0.5 becomes an x of 128.
CMatrix buildWorldToPicture(const CWaterShape &water, const CBitmap &picture)
{
    CVec2 column0;
    CVec2 column1;
    CVec2 origin;
    water.getDiffuseMapMatrix(column0, column1, origin);
    const auto inPixels = [&](const CVec2 &uv)
    { return CVector(uv.x * float(picture.getWidth()), uv.y * float(picture.getHeight()), 0); };

    CMatrix matrix;
    // The third axis is there so that the matrix can be inverted, which the painting needs to get
    // from a pixel to its place in the world.
    matrix.setRot(inPixels(column0), inPixels(column1), CVector::K);
    matrix.setPos(inPixels(origin));
    return matrix;
}

CPixelWindow findWindow(const CWaterShape &water, const CBitmap &picture, const CMatrix &worldToPicture)
{
    CPolygon outline;
    water.getShapeInWorldSpace(outline.Vertices);
    // The empty window makes both counts in paint zero, so no pixel changes.
    if (outline.Vertices.empty())
        return {};

    CVec2 min;
    CVec2 max;
    CPolygon2D(outline, worldToPicture).getBoundingRect(min, max);
    // Clamping keeps pixel indices inside the picture where the water reaches past it: with a
    // width of 256, bounds of -3.7 and 300.2 become 0 and 256.
    const auto toPixel = [](float value, uint32 size) { return std::clamp(truncateToInt(value), 0, sint32(size)); };
    return {toPixel(min.x, picture.getWidth()), toPixel(min.y, picture.getHeight()), toPixel(max.x, picture.getWidth()),
            toPixel(max.y, picture.getHeight())};
}

} // namespace

// The lighting casts shapes and their maps without checking, so a shape that fails this test must
// not be passed to it. A null diffuse map also gives false, as the cast of a null pointer is null.
bool CTerrainIlluminator::isLightableShape(const IShape &shape)
{
    const auto *water = dynamic_cast<const CWaterShape *>(&shape);
    return water && water->getLightMapFlag() && dynamic_cast<const CTextureFile *>(water->getDiffuseMap());
}

CWaterLightMaps::CWaterLightMaps(const CTerrainIlluminator::CLightDesc &description, const CSunShadows &sun,
                                 const CSkyLight &sky, const CWorkerTeam &team, uint64 earlierPoints)
    : _Description(description), _Sun(sun), _Sky(sky), _Team(team), _EarlierPoints(earlierPoints)
{
}

bool CWaterLightMaps::lightLightableShapes(std::span<const CTerrainIlluminator::CShapeInfo> shapes)
{
    bool complete = true;
    for (size_t index = 0; index < shapes.size(); ++index)
    {
        // The right side of &= is evaluated even when complete is already false, so one failure
        // does not keep later shapes from being lit.
        complete &= lightWater(static_cast<const CWaterShape &>(*shapes[index].Shape));
        _Team.report(Step, index + 1, shapes.size());
    }
    return complete;
}

bool CWaterLightMaps::lightWater(const CWaterShape &water)
{
    try
    {
        const std::string path = CPath::lookup(static_cast<const CTextureFile *>(water.getDiffuseMap())->getFileName());
        CBitmap picture = loadColorMap(path);
        paint(picture, water);
        if (path.ends_with(".tga"))
            return write(picture, path);
        kvwarning("Terrain illuminator : error when lighting a water surface : input bitmap is not a tga file");
        return true;
    }
    catch (const Exception &error)
    {
        kvwarning("Water shape lighting failed !");
        kvwarning("%s", error.what());
        return false;
    }
}

void CWaterLightMaps::paint(CBitmap &picture, const CWaterShape &water)
{
    const CMatrix worldToPicture = buildWorldToPicture(water, picture);
    const CMatrix pictureToWorld = worldToPicture.inverted();
    const CPixelWindow window = findWindow(water, picture, worldToPicture);
    const size_t columns = std::max(window.MaxX - window.MinX, 0);
    const size_t rows = std::max(window.MaxY - window.MinY, 0);

    const auto paintColumn = [&, pixels = picture.getColors()](size_t column)
    {
        // Each column starts at its own place in the jitter's sequence, so the result does not
        // depend on which worker paints it: after 1000 earlier points and with 50 rows, column 3
        // starts at 1150.
        CRandom jitter = _Sun.getJitter(_EarlierPoints + column * rows);
        const sint32 x = window.MinX + sint32(column);
        for (sint32 y = window.MinY; y < window.MaxY; ++y)
        {
            const CVector onWater = pictureToWorld.mulPoint({float(x) + 0.5f, float(y) + 0.5f, 0});
            const CRGBA light = computeLight(onWater + CVector::K * _Description.WaterShadowBias, jitter);
            CRGBA &pixel = pixels[size_t(y) * picture.getWidth() + x];
            if (_Description.ModulateWaterColor)
                pixel.modulate(pixel, light);
            else
                pixel = light;
        }
    };
    _Team.run(Step, columns, paintColumn);
    // Moved on only after the run, because the jobs read it.
    _EarlierPoints += columns * rows;
}

// With Shadow off, a SunDirection.z of -0.5 counts as a sun of 0.5. With a diffuse of 0.5, an
// ambient of 0.25 and no sky, the light is 0.5 and the grey 127.
CRGBA CWaterLightMaps::computeLight(const CVector &position, CRandom &jitter) const
{
    const float sun = _Description.Shadow ? _Sun.computeSunVisibility(position, jitter) : -_Description.SunDirection.z;
    float light = std::clamp(sun, 0.f, 1.f) * _Description.WaterDiffuse + _Description.WaterAmbient;
    if (_Description.SkyContributionForWater)
        light += _Sky.getSkyContribution(_Sky.lookFrom(position), CVector::K);
    const uint8 grey = floorToByte(light * 255);
    return {grey, grey, grey, 255};
}

bool CWaterLightMaps::write(const CBitmap &picture, const std::string &path)
{
    try
    {
        // This throw lands in the catch below, so a path inside an archive ends in the same
        // warning and false as a failed write.
        if (CFile::isMemberLocation(path))
            throw Exception(path + " is inside an archive");
        writeFile(path,
                  [&](COFile &file)
                  {
                      if (!picture.writeTGA(file, 24))
                          throw Exception(path + " is too large for its format");
                  });
        return true;
    }
    catch (const Exception &)
    {
        kvwarning("Terrain illuminator : while lighting a water shape, writing %s failed! ", path.c_str());
        return false;
    }
}

} // namespace KV3D
