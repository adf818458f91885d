/*
 * Reads the config file into the settings and checks the numbers that later arithmetic depends on.
 * loadConfig turns an Exception, its own included, into a logged line and false; outString is the
 * way such lines reach the log.
 */
#include "settings.h"

#include "3d/zone_lib/zone_file.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"

#include <cmath>

using namespace KVMISC;

namespace KV3D
{

bool loadConfig(SHeightfitConfig &settings, const std::string &fileName)
{
    try
    {
        // The file layer has said that there is no such file.
        if (CIFile file; !openIfPresent(file, fileName))
            return false;

        CConfigFile config;
        config.load(fileName);
        // Values go straight into the caller's settings, so after a false these may be partly
        // filled and must not be used.
        settings.OutputIGDir = config.getVar("OutputIGDir").asString();
        settings.InputIGDir = config.getVar("InputIGDir").asString();
        settings.CellSize = config.getVar("CellSize").asFloat();
        settings.HeightMapFile1 = config.getVar("HeightMapFile1").asString();
        settings.ZFactor1 = config.getVar("ZFactor1").asFloat();
        settings.HeightMapFile2 = config.getVar("HeightMapFile2").asString();
        settings.ZFactor2 = config.getVar("ZFactor2").asFloat();
        settings.LandFile = config.getVar("LandFile").asString();
        // The negated test also turns away NaN, for which every > is false. getFraction divides by
        // this size.
        if (!(settings.CellSize > 0) || std::isinf(settings.CellSize))
            throw Exception("CellSize must be greater than 0, and finite");
        // The levels of a picture lie up to 128 from the neutral one, and the two maps add up.
        if (!std::isfinite(128 * (std::abs(settings.ZFactor1) + std::abs(settings.ZFactor2))))
            throw Exception("ZFactor1 and ZFactor2 must be finite, and small enough that the heights are");
        return true;
    }
    catch (const Exception &error)
    {
        outString(std::string("ERROR : Error in config file : ") + error.what() + '\n');
        return false;
    }
}

void outString(const std::string &text)
{
    // The text goes in as an argument, so a '%' in a file name is not read as a format.
    InfoLog->displayRaw("%s", text.c_str());
}

} // namespace KV3D
