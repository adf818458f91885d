#pragma once

#include "wyx/3d/landscape/bezier_control_net.h"
#include "wyx/misc/math/axis_box.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// All that the checker needs of a zone.
struct CZoneOutline
{
    struct CPatchOutline
    {
        CBezierControlNet Net;
        std::array<bool, 4> EdgeIsFree{};
    };

    std::string Name;
    /// The file that the search found for the name.
    std::string Path;
    KVMISC::CAxisBox Box;
    std::vector<CPatchOutline> Patches;
};

/// Reads zones through the search paths and keeps them, since each is asked for by its eight neighbours too.
class CZoneOutlineCache
{
public:
    /// Null for a zone that has no file. One that cannot be read throws.
    std::shared_ptr<const CZoneOutline> loadZoneAt(uint16 x, uint16 y, const std::string &extension);

private:
    std::map<std::string, std::shared_ptr<const CZoneOutline>> _ByFileName;
};

} // namespace KV3D
