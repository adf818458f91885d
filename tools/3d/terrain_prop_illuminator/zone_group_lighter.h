#pragma once

#include "3d/zone_lib/zone_surroundings.h"
#include "wyx/3d/bake/instance_lighter.h"
#include "wyx/misc/config/config_file.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

/// Lights the group that stands on a lit zone, among the zones and groups around it. A missing key, a damaged file or
/// zones that do not fit together throw an Exception.
class CZoneGroupLighter
{
public:
    CZoneGroupLighter(std::string zonePath, const std::string &parameterFile);

    /// False, after saying why, when the zone's own group or an additional one is missing.
    bool load(const std::string &dependencyFile);
    void light(KV3D::CInstanceGroup &litGroup);
    /// The files that `load` read besides the lit zone and the parameter file: the tile bank, the zones around, and the
    /// groups but the zone's own.
    const std::vector<std::string> &otherInputs() const { return _OtherInputs; }

private:
    bool loadAdditionalGroups();
    void loadDependencies(const std::string &dependencyFile, bool withGroups);
    /// False when there is no such file; true, loading nothing, for a file that is loaded already.
    bool loadGroup(const std::string &fileName);
    void addObstacles(const KV3D::CInstanceGroup &group, std::vector<KV3D::CInstanceLighter::CTriangle> &obstacles);

    std::string _ZonePath;
    std::string _GroupName;
    KVMISC::CConfigFile _Parameters;
    KV3D::CInstanceLighter::CLightDesc _LightDesc;
    KV3D::CZoneSurroundings _Ground;
    /// The zone's own comes first.
    std::vector<std::unique_ptr<KV3D::CInstanceGroup>> _Groups;
    /// Of the groups loaded, as found on disk.
    std::set<std::string> _GroupPaths;
    KV3D::CShapeCache _Shapes;
    std::vector<std::string> _OtherInputs;
};
