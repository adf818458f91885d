#pragma once

#include "wyx/misc/math/axis_box.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{
class CInstanceGroup;
}

/// Measures the water of instance groups. Each shape is read once, from the search paths.
class CWaterBounds
{
public:
    /// In the group's frame; nothing for a dry group. A damaged shape, or water that the group puts at no finite
    /// place, throws an Exception that names `fileName`.
    std::optional<KVMISC::CAxisBox> measure(const KV3D::CInstanceGroup &group, const std::string &fileName);

    /// Whether some shape was found but would not open, so that a box may be too small.
    bool hasSkippedShapes() const { return _SkippedShapes; }

    /// The shape files read, each once.
    const std::vector<std::string> &getShapeFiles() const { return _ShapeFiles; }

private:
    std::span<const KVMISC::CVector> getOutline(std::string shapeName);

    /// By lower-case file name; empty for what is not water.
    std::map<std::string, std::vector<KVMISC::CVector>> _Outlines;
    std::vector<std::string> _ShapeFiles;
    bool _SkippedShapes = false;
};
