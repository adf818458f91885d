/*
 * Fills the parameters from a parameter file and, if shadows are on, a dependency file. CKeyReader
 * has one overload per field type, so the type of the receiving field decides how a key is
 * converted. load also registers the search paths with CPath, which is shared by the whole
 * program, so it has to run before files are looked up there.
 */
#include "parameters.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/exception.h"

using namespace KVMISC;

namespace KV3D
{

namespace
{

class CKeyReader
{
public:
    explicit CKeyReader(const CConfigFile &file) : _File(file) {}

    void operator()(const char *key, std::string &value) const { value = _File.getVar(key).asString(); }
    // Any number other than 0 counts as true.
    void operator()(const char *key, bool &value) const { value = _File.getVar(key).asInt() != 0; }
    void operator()(const char *key, float &value) const { value = _File.getVar(key).asFloat(); }

    void operator()(const char *key, uint32 &value) const
    {
        // Read as signed first, so that -1 is refused instead of turning into 4294967295.
        const sint32 number = _File.getVar(key).asInt();
        if (number < 0)
            throw Exception("%s must not be negative", key);
        value = static_cast<uint32>(number);
    }

    void operator()(const char *key, CVector &value) const
    {
        const CConfigFile::CVar &variable = _File.getVar(key);
        value = {variable.asFloat(0), variable.asFloat(1), variable.asFloat(2)};
    }

    void operator()(const char *key, std::vector<std::string> &values) const { values = _File.getVar(key).asStrings(); }

private:
    // A reference, so the file must outlive the reader.
    const CConfigFile &_File;
};

// Changing the type of a field in CLightDesc also changes which overload reads its key, without
// any change here.
void readLightDescription(const CKeyReader &read, CTerrainIlluminator::CLightDesc &light)
{
    read("quad_grid_size", light.GridSize);
    read("quad_grid_cell_size", light.GridCellSize);
    read("global_illumination_cell_size", light.GlobalIlluminationCellSize);
    read("global_illumination_length", light.GlobalIlluminationLength);
    read("sun_direction", light.SunDirection);
    read("sun_center", light.SunCenter);
    read("sun_distance", light.SunDistance);
    read("sun_fov", light.SunFov);
    read("sun_radius", light.SunRadius);
    read("zbuffer_landscape_size", light.ZBufferLandscapeSize);
    read("zbuffer_object_size", light.ZBufferObjectSize);
    read("soft_shadow_samples_sqrt", light.SoftShadowSamplesSqrt);
    read("soft_shadow_jitter", light.SoftShadowJitter);
    read("water_shadow_bias", light.WaterShadowBias);
    read("water_ambient", light.WaterAmbient);
    read("water_diffuse", light.WaterDiffuse);
    read("modulate_water_color", light.ModulateWaterColor);
    read("sky_contribution_for_water", light.SkyContributionForWater);
    read("cpu_num", light.CpuNum);
    read("sun_contribution", light.SunContribution);
    read("shadow", light.Shadow);
    read("sky_contribution", light.SkyContribution);
    read("sky_intensity", light.SkyIntensity);
    read("vegetable_height", light.VegetableHeight);
    // The file may give the direction in any length: (0, 3, -4) becomes (0, 0.6, -0.8).
    light.SunDirection.normalize();
}

} // namespace

void CIlluminatorParameters::load(const std::string &parameterFile, const std::string &dependencyFile)
{
    File.load(parameterFile);
    const CKeyReader read(File);
    read("bank_name", BankName);
    read("load_ig", LoadGroups);
    read("additionnal_ig", AdditionalGroups);
    readLightDescription(read, Light);

    // Needs the light description to have been read. Without shadows the dependency file is not
    // even opened, so it may be absent, and Dependencies is left untouched.
    if (Light.Shadow)
    {
        CConfigFile dependencies;
        dependencies.load(dependencyFile);
        // The names are copied into Dependencies, so they outlast this local file.
        CKeyReader{dependencies}("dependencies", Dependencies);
    }

    std::vector<std::string> searchPaths;
    read("search_pathes", searchPaths);
    for (const std::string &path : searchPaths)
    {
        // A typo would light the zone without any of the objects that stand on it.
        if (!CFile::pathExists(path))
            throw Exception("search_pathes names '%s', which is not there", path.c_str());
        // Paths take effect one by one: those listed before a missing one are already registered
        // when the exception leaves.
        CPath::addSearchPath(path, false, true);
    }
}

} // namespace KV3D
