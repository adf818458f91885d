#include "water_bounds.h"

#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/text/string_utils.h"

#include <memory>

using namespace KV3D;
using namespace KVMISC;

namespace
{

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

std::span<const CVector> CWaterBounds::getOutline(std::string shapeName)
{
    if (CFile::getExtension(shapeName).empty())
        shapeName += ".shape";
    const std::string key = toLower(shapeName);
    if (const auto known = _Outlines.find(key); known != _Outlines.end())
        return known->second;

    const std::string path = CPath::lookup(shapeName, false, false, true);
    if (path.empty())
        return _Outlines[key];

    CIFile file;
    if (file.open(path))
        return _Outlines[key] = readOutline(file);

    kvwarning("Can't load shape %s", path.c_str());
    _SkippedShapes = true;
    return {};
}

std::optional<CAxisBox> CWaterBounds::measure(const CInstanceGroup &group)
{
    std::optional<CAxisBox> box;
    for (uint32 i = 0; i < group.getNumInstance(); ++i)
    {
        CMatrix placement;
        group.getInstanceMatrix(i, placement);
        for (const CVector &vertex : getOutline(group.getInstance(i).ShapeName))
        {
            if (box)
                box->extend(placement.mulPoint(vertex));
            else
                box.emplace().setCenter(placement.mulPoint(vertex));
        }
    }
    return box;
}
