#pragma once

#include "settings.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

/// Land cells, bounds included.
struct CCellRectangle
{
    sint32 MinX = 0;
    sint32 MaxX = 255;
    sint32 MinY = 0;
    sint32 MaxY = 255;
};

/// The cells that the height maps cover: the default ones when there is no such file. Nothing, after saying why, when
/// the file is damaged or leaves no cell.
std::optional<CCellRectangle> loadLand(const std::string &fileName);

/// The heights of up to two pictures that are stretched over a rectangle of land.
class CRelief
{
public:
    /// A picture that is missing or damaged is reported and left out.
    CRelief(const SHeightfitConfig &settings, const CCellRectangle &cells);

    bool hasDamagedMap() const { return _HasDamagedMap; }

    /// Outside the rectangle, the height at its border.
    float getHeightFromMaps(float x, float y) const;

private:
    struct CMap
    {
        KVMISC::CBitmap Picture;
        float ZFactor = 0;
    };

    void loadMap(uint32 number, const std::string &fileName, float zFactor);

    CCellRectangle _Cells;
    float _CellSize;
    std::vector<CMap> _Maps;
    bool _HasDamagedMap = false;
};

} // namespace KV3D
