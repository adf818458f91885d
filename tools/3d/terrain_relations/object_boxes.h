#pragma once

#include "lighting_box.h"

#include <map>
#include <optional>
#include <string>

namespace KVMISC
{
class CConfigFile;
}

namespace KV3D
{

class CInstanceGroup;

/// Measures the objects that stand on each zone: its own instance group and the continent's villages. Files are found
/// through the search paths. What is missing or unreadable is logged and counts for nothing.
class CObjectBoxes
{
public:
    /// Does nothing more once a key is found missing.
    void computeIGBBoxFromContinent(const KVMISC::CConfigFile &config);

    CLightingBox computeZoneIGBBox(const std::string &zoneName);

    /// Whether some file was there but could not be read, so that shadows may have been missed.
    bool metDamagedFile() const { return _MetDamagedFile; }

private:
    CLightingBox measureVillageGroup(const std::string &fileName);

    /// Leaves out, naming `fileName`, an instance that its shape and place give no finite box.
    CLightingBox computeIGBBox(const CInstanceGroup &group, const std::string &fileName);
    CLightingBox getShapeBox(const std::string &shapeName);
    std::optional<CLightingBox> readShapeBox(const std::string &shapeName);

    /// By lower-case zone name.
    std::map<std::string, CLightingBox> _VillageBoxes;
    /// In each shape's own frame.
    std::map<std::string, CLightingBox> _ShapeBoxes;
    bool _MetDamagedFile = false;
};

} // namespace KV3D
