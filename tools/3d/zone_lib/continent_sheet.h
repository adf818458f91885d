#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KVMISC
{
class CConfigFile;
}

namespace KV3D
{

/// The data sheet that says which instance groups make up the villages of a continent.
struct CContinentSheet
{
    struct CVillageGroup
    {
        /// Without directory or extension.
        std::string Zone;
        /// Ends in ".ig".
        std::string FileName;
    };

    /// With its extension.
    std::string Name;
    std::string WorldDirectory;

    /// Reads the continent keys and adds their directories to the search paths. Nothing, and a line on the
    /// information log, when a key is missing.
    static std::optional<CContinentSheet> find(const KVMISC::CConfigFile &parameters);

    /// The groups of the villages in the zones that are wanted, in the sheet's order. Incomplete entries are left out
    /// with a warning. Nothing, with a warning, when the sheet at `path` does not load, or its villages or the group
    /// list of a wanted village are no array.
    std::optional<std::vector<CVillageGroup>> listVillageGroups(
        const std::string &path, const std::function<bool(const std::string &zone)> &wantsZone) const;
};

} // namespace KV3D
