/*
 * Lights the ".ig" files of one directory into another. The constructor reads the parameter file
 * once and keeps the light description, the surface setup and the optional collision data for all
 * the groups. lightDirectory loads the groups, skips those whose output is newer than their
 * inputs, and hands the rest to lightGroup, which gives each its own lighter and its own copy of
 * the setup. Nothing is caught here, so a failure ends the run, and the groups lit before it stay
 * written.
 */
#include "directory_lighter.h"

#include "3d/prop_illuminator_lib/light_parameters.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

using namespace KV3D;
using namespace KVMISC;

namespace
{

class CMyPropIlluminator : public CInstanceLighter
{
public:
    void progress(const char *message, float fraction) override { printProgressBar(message, fraction); }
};

CPropIlluminatorLib::CSurfaceLightSetup readSurfaceSetup(const CConfigFile &parameters)
{
    CPropIlluminatorLib::CSurfaceLightSetup setup;
    setup.CellSurfaceLightSize = parameters.getVar("cell_surface_light_size").asFloat();
    // Written as a negation so that NaN is refused too; the size is a divisor when the grids are
    // laid out.
    if (!(setup.CellSurfaceLightSize > 0) || std::isinf(setup.CellSurfaceLightSize))
        throw Exception("cell_surface_light_size must be > 0");
    setup.CellRaytraceDeltaZ = parameters.getVar("cell_raytrace_delta_z").asFloat();
    if (!std::isfinite(setup.CellRaytraceDeltaZ))
        throw Exception("cell_raytrace_delta_z must be finite");
    setup.ColIdentifierPrefix = parameters.getVar("col_identifier_prefix").asString();
    setup.ColIdentifierSuffix = parameters.getVar("col_identifier_suffix").asString();
    setup.BuildDebugSurfaceShape = parameters.getVar("build_debug_surface_shape").asInt() != 0;
    return setup;
}

std::vector<std::string> listGroups(const std::string &directory)
{
    std::vector<std::string> paths;
    if (!CPath::getPathContent(directory, false, false, true, paths))
        throw Exception("Can't list the files of %s", directory.c_str());
    std::erase_if(paths, [](const std::string &path) { return CFile::getExtension(path) != "ig"; });
    // The file layer reads a '\\' as a separator, so that the lit group would be written into another folder.
    for (const std::string &path : paths)
    {
        if (!CFile::isPlainFileName(CFile::getFilename(path)))
            throw Exception("Can't light %s: a '\\' in a file name is read as a separator", path.c_str());
    }
    return paths;
}

} // namespace

CDirectoryLighter::CDirectoryLighter(const std::string &parameterFile)
{
    CConfigFile parameters;
    parameters.load(parameterFile);
    // Comes before the collision data, whose two files are looked up through the search paths.
    addSearchPaths(parameters);
    _LightDesc = readLightDesc(parameters);
    const std::string worldName = parameters.getVar("grbank").asString();
    const std::string bankName = parameters.getVar("rbank").asString();
    _Setup = readSurfaceSetup(parameters);

    if (worldName.empty() || bankName.empty())
        return;
    // Built in place, because World holds the address of Bank. _Setup then points into this
    // member, so the lighter must stay where it was built.
    _Collisions.emplace(bankName, worldName);
    _Setup.RetrieverBank = &_Collisions->Bank;
    _Setup.GlobalRetriever = &_Collisions->World;
}

void CDirectoryLighter::lightDirectory(const std::string &directoryIn, const std::string &directoryOut)
{
    const std::vector<std::string> paths = listGroups(directoryIn);
    std::deque<CInstanceGroup> groups;
    // A group shares its index with its path. One that can't be read throws here, before any
    // output is written.
    for (const std::string &path : paths)
        readRecord(path, groups.emplace_back());

    for (size_t n = 0; n < paths.size(); ++n)
    {
        const std::string fileName = CFile::getFilename(paths[n]);
        if (isUpToDate(directoryOut + fileName, paths[n]))
        {
            std::printf("Skiping %s\n", fileName.c_str());
            continue;
        }
        std::printf("Processing %s\n", fileName.c_str());
        lightGroup(groups[n], fileName, directoryOut);
        std::printf("\n");
    }
}

bool CDirectoryLighter::isUpToDate(const std::string &outputPath, const std::string &inputPath) const
{
    // The output must be strictly newer: with an input dated 100 and collision data dated 150, an
    // output of 150 is lit again and one of 151 is skipped. The dates of the parameter file and of
    // the shapes play no part.
    const uint32 newestInput =
        std::max(CFile::getFileModificationDate(inputPath), _Collisions ? _Collisions->ModificationDate : 0);
    return CFile::fileOpensForRead(outputPath) && CFile::getFileModificationDate(outputPath) > newestInput;
}

void CDirectoryLighter::lightGroup(const CInstanceGroup &group, const std::string &fileName,
                                   const std::string &directoryOut)
{
    CPropIlluminatorLib::CSurfaceLightSetup setup = _Setup;
    // For "hut.ig" the name is "hut", which later selects the interiors, and the sun shape becomes
    // "hut_debug_sun_.shape".
    setup.IgFileName = CFile::getBaseName(fileName);
    setup.DebugSunShapeFile = directoryOut + setup.IgFileName + "_debug_sun_.shape";
    setup.DebugPointLightShapeFile = directoryOut + setup.IgFileName + "_debug_pl_.shape";

    CMyPropIlluminator lighter;
    CInstanceGroup litGroup;
    CPropIlluminatorLib::lightIg(lighter, group, litGroup, _LightDesc, setup, fileName.c_str());
    writeRecord(directoryOut + fileName, litGroup);
}
