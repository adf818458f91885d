// Filling the flag grid from the water that instance groups place.

#include "vesk/walkmesh_baker/prim_checker.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/polygon_2d.h"

#include <cmath>
#include <optional>

using namespace KVMISC;
using namespace KV3D;

namespace KVVESK
{

namespace
{

/// Reads no further than the name of the class: a world has thousands of shapes, and few of them are water.
bool holdsWaterShape(IStream &shapeFile)
{
    shapeFile.serialMagicCheck(fourLetters("SHAP"));
    const bool hasShape = shapeFile.read<uint64>() != 0;
    return hasShape && shapeFile.read<std::string>() == "CWaterShape";
}

/// Nothing for a shape that is missing or of another kind.
std::optional<CPolygon2D> readOutline(const std::string &shapeName, const CBakerSettings &settings)
{
    const std::string path = CPath::lookup(shapeName, false, false, true);
    // The search passes over a shape that does not open, and the ground under it would be baked dry.
    if (const std::optional<std::string> unopened = path.empty() ? findUnopenedFile(settings, shapeName) : std::nullopt)
        throw Exception("Can't load shape %s", unopened->c_str());
    CIFile file;
    if (path.empty() || !file.open(path))
    {
        if (settings.Verbose && path.empty())
            kvwarning("Can't find shape %s", shapeName.c_str());
        else if (settings.Verbose)
            kvwarning("Can't load shape %s", path.c_str());
        return std::nullopt;
    }
    if (!holdsWaterShape(file))
        return std::nullopt;
    return dynamic_cast<const CWaterShape &>(*readShapeFile(path)).getShape();
}

} // namespace

void CPrimChecker::readInstanceGroup(const std::string &path)
{
    std::string reason;
    const std::unique_ptr<CInstanceGroup> group = loadInstanceGroup(path, reason);
    if (!group)
        return reportDamagedObject(reason.c_str());

    for (uint32 instance = 0; instance < group->getNumInstance(); ++instance)
    {
        std::string shapeName = group->getInstance(instance).ShapeName;
        if (CFile::getExtension(shapeName).empty())
            shapeName += ".shape";
        const CPolygon outline = readWaterOutline(*group, instance, shapeName);
        if (outline.Vertices.empty())
            continue;

        const float height = outline.Vertices.front().z - _Settings.WaterThreshold;
        // The ground under it would take that for its surfaces' water, which the game cannot use.
        if (!std::isfinite(height))
            throw Exception("The water of instance %u lies at no height", instance);
        const uint16 index = addWaterHeight(height);
        try
        {
            renderWater(outline, index);
        }
        catch (const Exception &)
        {
            // The rest of the group is left out, and so is the height of the water that could not be drawn.
            _WaterHeights.pop_back();
            throw;
        }
        if (_Settings.Verbose)
        {
            kvinfo("Rendered water shape '%s' in instance '%s'", CFile::getBaseName(shapeName).c_str(),
                   CFile::getBaseName(path).c_str());
        }
    }
}

CPolygon CPrimChecker::readWaterOutline(const CInstanceGroup &group, uint32 instance, const std::string &shapeName)
{
    if (_SkippedShapes.contains(shapeName))
        return {};

    std::optional<CPolygon2D> local;
    try
    {
        local = readOutline(shapeName, _Settings);
    }
    catch (const Exception &exception)
    {
        reportDamagedObject(exception.what());
    }
    if (!local)
    {
        _SkippedShapes.insert(shapeName);
        return {};
    }

    CMatrix matrix;
    group.getInstanceMatrix(instance, matrix);
    CPolygon outline;
    for (const CVec2 &point : local->Vertices)
        outline.Vertices.push_back(matrix.mulPoint(point.toVector()));
    return outline;
}

void CPrimChecker::reportDamagedObject(const char *reason)
{
    kvwarning("%s", reason);
    _MetDamagedObjects = true;
}

} // namespace KVVESK
