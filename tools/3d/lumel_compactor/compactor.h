#pragma once

#include <string>

struct CCompactorPaths
{
    std::string Lightmaps;
    std::string Shapes;
    /// These two may be empty.
    std::string Tags;
    std::string Flag8BitList;
};

/// The whole run. Throws EStopped or Exception at the first failure; the merges made until then stay.
void compactLightmaps(const CCompactorPaths &paths);
