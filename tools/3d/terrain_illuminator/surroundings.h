#pragma once

#include "3d/zone_lib/zone_surroundings.h"
#include "parameters.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// A zone with all that may shade it or light it: its neighbours and the groups that stand on them.
class CSurroundings : public CZoneSurroundings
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

    std::vector<CGroup> Groups;
    /// One of the groups that the parameters ask for by name is absent.
    bool FilesAreMissing = false;
    /// The continent sheet or a village group was unreadable, and left out.
    bool MetDamagedFile = false;

    /// What is absent is a warning. Throws an Exception that names a damaged zone or group. `onZoneRead` sees the zone
    /// itself as soon as it is read, before anything else is loaded.
    void load(const std::string &zonePath, const CIlluminatorParameters &parameters,
              const std::function<void(const CZone &)> &onZoneRead);

private:
    /// False when there is no such file.
    bool loadGroup(const std::string &fileName, TRole role);
    void findTileBank(const std::string &fileName);
    void loadAdditionalGroups(const CIlluminatorParameters &parameters);
    void loadNeighbors(const std::string &zonePath, const CIlluminatorParameters &parameters);
    void loadIGFromContinent(const std::string &zonePath, const CIlluminatorParameters &parameters);
    void loadVillageGroup(const std::string &fileName, const CIlluminatorParameters &parameters);
};

} // namespace KV3D
