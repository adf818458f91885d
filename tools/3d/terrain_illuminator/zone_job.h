#pragma once

#include "wyx/misc/types.h"

#include <optional>
#include <string>

namespace KV3D
{

/// One run of the program.
struct CZoneJob
{
    std::string ZoneIn;
    std::string ZoneOut;
    std::string ParameterFile;
    std::string DependencyFile;
    /// When set, nothing is lit: ZoneOut is saved there, and then gets new water states.
    std::optional<std::string> WaterPatchBackupDir;
    /// As CTime::getLocalTime gives it.
    sint64 StartTime = 0;

    /// False when an output was not written or a damaged input was left out. The warning log says which.
    bool run() const;
};

/// Writes over the last progress bar on a terminal; elsewhere prints one line, and only for a final `lineEnd` of '\n'.
void printComputeTime(sint64 startTime, char lineEnd);

} // namespace KV3D
