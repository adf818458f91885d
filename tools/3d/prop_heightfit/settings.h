#pragma once

#include <string>

namespace KV3D
{

struct SHeightfitConfig
{
    std::string InputIGDir;
    std::string OutputIGDir;
    /// The side of a land cell, in metres.
    float CellSize = 0;
    /// Either name may be empty. A factor is in metres for each level of grey.
    std::string HeightMapFile1;
    float ZFactor1 = 0;
    std::string HeightMapFile2;
    float ZFactor2 = 0;
    std::string LandFile;
};

/// False, after saying why, unless every key is there and usable.
bool loadConfig(SHeightfitConfig &settings, const std::string &fileName);

/// Puts the text on the information log as it is.
void outString(const std::string &text);

} // namespace KV3D
