#pragma once

#include <string>
#include <vector>

// Each operation says what went wrong and returns false.
namespace KVTOOLS
{

/// Lower-case wildcards for file names.
struct CPackFilters
{
    /// When there are any, one must match.
    std::vector<std::string> Include;
    std::vector<std::string> Exclude;
};

/// Both paths are absolute. A file that does not open is left out; after any other failure the earlier archive stays.
bool packDirectory(const std::string &directory, const std::string &archivePath, const CPackFilters &filters);

bool listArchive(const std::string &archivePath);

/// Goes on past a member that cannot be extracted, and leaves an earlier file of that name alone.
bool unpack(const std::string &archivePath, const std::string &outputDirectory);

} // namespace KVTOOLS
