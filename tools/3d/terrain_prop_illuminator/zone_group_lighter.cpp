/*
 * Loads a zone's instance group with the ground and groups around it, then lights it against their
 * triangles and point lights. The constructor reads the parameters and sets the search paths, load
 * fills _Ground, _Groups and _OtherInputs, and light uses them, so it may be called only after
 * load returned true. The zone's own group is loaded first, and the rest of the class relies on
 * finding it at the front of _Groups.
 */
#include "zone_group_lighter.h"

#include "3d/prop_illuminator_lib/light_parameters.h"
#include "3d/zone_lib/zone_utility.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/progress_bar.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace KV3D;
using namespace KVMISC;

namespace
{

class CMyIgTerrainIlluminator : public CInstanceLighter
{
public:
    void progress(const char *message, float fraction) override { printProgressBar(message, fraction); }
};

bool castsShadowOutdoors(const CInstanceGroup::CInstance &instance)
{
    // The flags are tested first, so reportIfCollisionPrimitive is not called for an instance that
    // they rule out already.
    return !instance.DontCastShadow && !instance.Flag6 && !reportIfCollisionPrimitive(instance.ShapeName) &&
           !instance.ShapeName.empty();
}

} // namespace

// _GroupName is made from the member, as the parameter has been moved from by then. This works
// because _ZonePath is declared before _GroupName.
CZoneGroupLighter::CZoneGroupLighter(std::string zonePath, const std::string &parameterFile)
    : _ZonePath(std::move(zonePath)), _GroupName(getName(_ZonePath) + ".ig")
{
    _Parameters.load(parameterFile);
    _LightDesc = readLightDesc(_Parameters);
    addSearchPaths(_Parameters);
}

bool CZoneGroupLighter::load(const std::string &dependencyFile)
{
    CZone zone;
    readRecord(_ZonePath, zone);
    // Comes before the other groups, so that the zone's own takes the front of _Groups. Without it
    // there is nothing to light, and loading stops.
    if (!loadGroup(_GroupName))
    {
        std::fprintf(stderr, "Warning: can't load instance group %s\n", _GroupName.c_str());
        return false;
    }
    _OtherInputs.push_back(CPath::lookup(_Parameters.getVar("bank_name").asString()));
    _Ground.loadTileBank(_OtherInputs.back());
    _Ground.addZone(zone, _ZonePath);

    const bool withGroups = _Parameters.getVar("load_ig").asInt() != 0;
    // With load_ig at 0 no additional group is asked for, which counts as complete. A missing one
    // does not stop the loading here, but makes the result false at the end.
    const bool allFilesLoaded = !withGroups || loadAdditionalGroups();
    // Without shadows the zones around are not loaded, and neither are their groups with their
    // point lights.
    if (_LightDesc.Shadow)
        loadDependencies(dependencyFile, withGroups);
    _Ground.finish();

    if (!allFilesLoaded)
        kvwarning("ERROR Abort: files are missing.\n");
    return allFilesLoaded;
}

bool CZoneGroupLighter::loadAdditionalGroups()
{
    const CConfigFile::CVar *names = _Parameters.getVarPtr("additionnal_ig");
    if (!names)
    {
        kvinfo("No additionnal ig's to load");
        return true;
    }

    bool allLoaded = true;
    for (const std::string &name : names->asStrings())
    {
        if (loadGroup(name))
            continue;
        kvwarning("ERROR can't load instance group %s\n", name.c_str());
        // The loop goes on after a failure, so one run names every missing group.
        allLoaded = false;
    }
    return allLoaded;
}

void CZoneGroupLighter::loadDependencies(const std::string &dependencyFile, bool withGroups)
{
    CConfigFile file;
    file.load(dependencyFile);
    // The lit zone, and a zone named twice, are there already.
    std::vector<std::string> loaded{getName(_ZonePath)};
    for (const std::string &name : file.getVar("dependencies").asStrings())
    {
        // Names are compared without case: after "a_b", an entry "A_B" is skipped.
        if (std::ranges::any_of(loaded, [&](const std::string &other) { return equalsNoCase(other, name); }))
            continue;
        loaded.push_back(name);

        const std::string zonePath = getDir(_ZonePath) + name + getExt(_ZonePath);
        // The path as found on disk is preferred; the composed one stands in when nothing is
        // found.
        _OtherInputs.push_back(CFile::findOnDisk(zonePath).value_or(zonePath));
        _Ground.loadDependency(_ZonePath, name);
        // A missing group of a neighbour is only a warning, unlike an additional group, which
        // makes load fail.
        if (withGroups && !loadGroup(name + ".ig"))
            kvwarning("WARNING can't load instance group %s.ig\n", name.c_str());
    }
}

bool CZoneGroupLighter::loadGroup(const std::string &fileName)
{
    // A group that was loaded twice would shade its own objects and fill both light slots of one with one lamp.
    const std::string path = CPath::lookup(fileName, false, false);
    // insert reports through second whether the path is new. A file asked for again, even under
    // another name that leads to the same path, is thus skipped and counts as loaded.
    if (!path.empty() && !_GroupPaths.insert(CFile::findOnDisk(path).value_or(path)).second)
        return true;
    // _Groups is still empty while the zone's own group is loaded, so that group is not listed and
    // the output may replace it.
    if (!path.empty() && !_Groups.empty())
        _OtherInputs.push_back(path);
    std::unique_ptr<CInstanceGroup> group = findInstanceGroup(fileName);
    if (!group)
        return false;
    _Groups.push_back(std::move(group));
    return true;
}

void CZoneGroupLighter::addObstacles(const CInstanceGroup &group, std::vector<CInstanceLighter::CTriangle> &obstacles)
{
    const bool isOwn = &group == _Groups.front().get();
    for (uint32 index = 0; index < group.getNumInstance(); ++index)
    {
        // Triangles of instance 5 of the zone's own group carry the id 5; those of other groups
        // carry NoInstance, since their indices would be mistaken for the own ones.
        const sint32 instanceId = isOwn ? static_cast<sint32>(index) : CInstanceLighter::NoInstance;
        if (castsShadowOutdoors(group.getInstance(index)))
            CInstanceLighter::addInstanceTriangles(group, index, _Shapes, obstacles, instanceId);
    }
}

void CZoneGroupLighter::light(CInstanceGroup &litGroup)
{
    CMyIgTerrainIlluminator lighter;
    std::vector<CInstanceLighter::CTriangle> obstacles;
    CInstanceLighter::addTrianglesFromLandscape(_Ground.Landscape, _Ground.ZoneIds, 0, obstacles);
    for (const std::unique_ptr<CInstanceGroup> &group : _Groups)
    {
        addObstacles(*group, obstacles);
        for (const CPointLightNamed &light : group->getPointLights())
            lighter.addStaticPointLight(light, _GroupName.c_str());
    }
    // Has to follow the loop, because addObstacles passes _Shapes on to be filled with the shapes
    // that the groups need.
    _LightDesc.UserShapeMap = _Shapes.getShapes();

    const sint64 start = CTime::getLocalTime();
    lighter.light(*_Groups.front(), litGroup, _LightDesc, obstacles, &_Ground.Landscape);
    // The blanks wipe what is left of the progress bar, and the last '\r' lets the next output
    // start on the same line.
    std::printf("\rCompute time: %d ms                                                      \r",
                static_cast<int>(CTime::getLocalTime() - start));
}
