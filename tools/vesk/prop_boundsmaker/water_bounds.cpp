/*
 * Finds the box around the water in an instance group. For each instance it fetches the outline of
 * the shape, moves the points by the instance's matrix and widens the running corners. Outlines
 * are cached by name, so a shape placed many times is read from disk once, and a shape that is not
 * water simply adds no points.
 */
#include "water_bounds.h"

#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"

#include <cmath>
#include <memory>
#include <utility>

using namespace KV3D;
using namespace KVMISC;

namespace
{

// The shape is owned here and destroyed on return; only the points are kept.
std::vector<CVector> readOutline(IStream &file)
{
    CShapeStream content;
    content.serial(file);
    const std::unique_ptr<IShape> shape(content.getShapePointer());

    std::vector<CVector> outline;
    if (const auto *water = dynamic_cast<const CWaterShape *>(shape.get()))
        water->getShapeInWorldSpace(outline);
    return outline;
}

} // namespace

// "Lake" and "lake.shape" share the key "lake.shape". The returned span points into the cache, and
// stays valid while others are added because std::map does not move its entries.
std::span<const CVector> CWaterBounds::getOutline(std::string shapeName)
{
    if (CFile::getExtension(shapeName).empty())
        shapeName += ".shape";
    const std::string key = toLower(shapeName);
    if (const auto known = _Outlines.find(key); known != _Outlines.end())
        return known->second;

    const std::string path = CPath::lookup(shapeName, false, false, true);
    // A name that is not found is cached as empty and not looked up again. A file that will not
    // open is not cached, so its next use tries again.
    if (path.empty())
        return _Outlines[key];

    CIFile file;
    if (file.open(path))
    {
        _ShapeFiles.push_back(path);
        return _Outlines[key] = readOutline(file);
    }

    kvwarning("Can't load shape %s", path.c_str());
    _SkippedShapes = true;
    return {};
}

std::optional<CAxisBox> CWaterBounds::measure(const CInstanceGroup &group, const std::string &fileName)
{
    std::optional<std::pair<CVector, CVector>> corners;
    for (uint32 i = 0; i < group.getNumInstance(); ++i)
    {
        CMatrix placement;
        group.getInstanceMatrix(i, placement);
        for (const CVector &vertex : getOutline(group.getInstance(i).ShapeName))
        {
            // Such a corner would take the place of the box when it came first, and be passed over after it.
            const CVector corner = placement.mulPoint(vertex);
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.z))
                throw Exception("%s: instance %u puts its water at no finite place", fileName.c_str(), i);
            // The first point sets both corners, so the box does not take in the origin by
            // accident.
            if (!corners)
                corners.emplace(corner, corner);
            corners->first.setComponentMin(corners->first, corner);
            corners->second.setComponentMax(corners->second, corner);
        }
    }
    if (!corners)
        return std::nullopt;

    // Halved before they are added: the sum of two far corners on one side would overflow, and the centre be lost.
    const auto &[min, max] = *corners;
    CAxisBox box;
    box.setCenter(min * 0.5f + max * 0.5f);
    // With min 2 and max 6 the centre is 1 + 3 = 4 and the half size 6 - 4 = 2.
    box.setHalfSize(max - box.getCenter());
    return box;
}
