#pragma once

#include "parameters.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/landscape/landscape.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// A zone with all that may shade it or light it: its neighbours and the groups that stand on them.
class CSurroundings
{
public:
    enum class TRole
    {
        /// Of the zone itself: its water gets light maps too.
        Own,
        Neighbor,
        /// Casts shadows, but its point lights are not used.
        Extra
    };

    struct CGroup
    {
        std::unique_ptr<CInstanceGroup> Group;
        TRole Role;
    };

    CLandscape Landscape;
    /// The zone itself comes first.
    std::vector<uint32> ZoneIds;
    std::vector<CGroup> Groups;
    /// One of the groups that the parameters ask for by name is absent.
    bool FilesAreMissing = false;
    /// The tile bank, the continent sheet or a village group was unreadable, and left out.
    bool MetDamagedFile = false;

    /// What is absent is a warning. Throws an Exception that names a damaged zone or group.
    void load(const std::string &zonePath, const CIlluminatorParameters &parameters);

private:
    void addZone(const CZone &zone, const std::string &path);
    /// False when there is no such file.
    bool loadGroup(const std::string &fileName, TRole role);
    void loadTileBank(const std::string &fileName);
    void loadAdditionalGroups(const CIlluminatorParameters &parameters);
    void loadNeighbors(const std::string &zonePath, const CIlluminatorParameters &parameters);
    void loadIGFromContinent(const std::string &zonePath, const CIlluminatorParameters &parameters);
    void loadVillageGroup(const std::string &fileName, const CIlluminatorParameters &parameters);
};

} // namespace KV3D
