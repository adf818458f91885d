#pragma once

#include "wyx/misc/types.h"

#include <optional>
#include <string>
#include <vector>

namespace KVVESK
{

/// What "walkmesh_baker.cfg" and the command line ask for. Members are named for their keys, and start at the value
/// that a missing key has.
struct CBakerSettings
{
    bool Verbose = false;

    bool CheckPrims = false;
    bool ProcessAllPasses = false;
    bool ProcessGlobal = false;

    std::string LevelDesignWorldPath;
    std::string IgLandPath;
    std::string IgVillagePath;
    /// The depth, in metres, from which ground counts as under water.
    float WaterThreshold = 1;

    std::vector<std::string> Zones;
    std::string ZoneExt = ".zonew";
    std::string ZoneNHExt = ".zonenhw";
    sint32 TessellateLevel = 0;
    bool ReduceSurfaces = true;
    bool SmoothBorders = true;
    bool CheckConsistency = true;

    std::string GlobalUL;
    std::string GlobalDR;
    std::string GlobalRetriever;
    std::string RetrieverBank;

    /// Goes in front of each output's name as it stands: no separator is added.
    std::string OutputDirectory;
    /// The folders that zones are searched in, as configured.
    std::vector<std::string> SearchPaths;

    /// Any argument at all, even a switch, replaces the zone list.
    void applyArguments(const std::vector<std::string> &arguments);

    /// Throws Exception for a value that a pass would only trip over after earlier ones have written their files.
    void check() const;
};

/// Where a file that the search passed over, since it does not open, lies: in the working directory or one of the
/// search paths. Nothing when there is no such file.
std::optional<std::string> findUnopenedFile(const CBakerSettings &settings, const std::string &fileName);

/// Reads "walkmesh_baker.cfg" from the working directory, and adds its search paths. Throws Exception.
CBakerSettings initMoulinette();

} // namespace KVVESK
