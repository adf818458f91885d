// Filling the flag grid from the level designers' files.

#include "vesk/walkmesh_baker/prim_checker.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/prim_edit_context.h"
#include "wyx/plor/prim_kinds.h"
#include "wyx/plor/primitives.h"

#include <string_view>
#include <utility>

using namespace KVMISC;
using namespace KVPLOR;

namespace KVVESK
{

namespace
{

// Maps the class name of a zone to the flag drawn under it. Names must match exactly, and a zone
// of another class draws nothing.
constexpr std::pair<std::string_view, CPrimChecker::TFlag> FlagsByClass[] = {
    {"vesk_include", CPrimChecker::Include},
    {"vesk_exclude", CPrimChecker::Exclude},
    {"vesk_cluster_hint", CPrimChecker::ClusterHint}};

// Pairs a setting's name, used in the error text, with its value. Path is a reference, so an
// object must not outlive the string it was made from; here it lasts for the call to listFiles.
struct CSourceDirectory
{
    const char *Key;
    const std::string &Path;
};

/// At any depth, sorted by path. An empty setting names no directory. One that names a directory which cannot be listed
/// throws Exception: a typo in it would otherwise build a grid without any of its areas or water.
std::vector<std::string> listFiles(std::initializer_list<CSourceDirectory> directories, std::string_view extension)
{
    std::vector<std::string> files;
    for (const CSourceDirectory &directory : directories)
    {
        if (directory.Path.empty())
            continue;
        std::vector<std::string> content;
        if (!CPath::getPathContent(directory.Path, true, false, true, content))
            throw Exception("Can't list every file below the directory '%s' of %s", directory.Path.c_str(),
                            directory.Key);
        for (std::string &path : content)
        {
            // The extension is compared without its dot, as the callers pass "primitive" and "ig".
            // Files of an earlier directory stay ahead of those of a later one.
            if (CFile::getExtension(path) == extension)
                files.push_back(std::move(path));
        }
    }
    return files;
}

} // namespace

// Returns false when the primitive configuration can't be read or the result can't be saved.
// Damaged input does not make it false: that is recorded in _MetDamagedObjects, and the grid is
// still written. An Exception from listing directories or from reading a primitive file passes
// through to the caller.
bool CPrimChecker::build(const std::string &levelDesignWorldPath, const std::string &igLandPath,
                         const std::string &igVillagePath, const std::string &outputDirectory)
{
    if (_Settings.Verbose)
        kvinfo("Checking vesk.packed_prims consistency");

    registerPrimitiveClasses();
    CPlorConfig config;
    if (!config.readPrimitiveClass("scene_planner_classes.xml", false))
    {
        kvwarning("Can't load plor primitive config file scene_planner_classes.xml");
        return false;
    }

    // Both lists are made before clearGrid, so a directory that can't be listed throws while the
    // grid still holds what it had.
    const std::vector<std::string> primitiveFiles =
        listFiles({{"LevelDesignWorldPath", levelDesignWorldPath}}, "primitive");
    const std::vector<std::string> instanceGroupFiles =
        listFiles({{"IgLandPath", igLandPath}, {"IgVillagePath", igVillagePath}}, "ig");
    clearGrid();
    // A file that readFile turns down marks the damage and the loop goes on, but an exception ends
    // the build. Instance groups below are treated more leniently.
    for (const std::string &path : primitiveFiles)
        _MetDamagedObjects |= !readFile(path, config);
    for (const std::string &path : instanceGroupFiles)
    {
        // Caught for each group, so one bad group does not stop the later ones. What it had drawn
        // before failing stays in the grid.
        try
        {
            readInstanceGroup(path);
        }
        catch (const Exception &exception)
        {
            reportDamagedObject(toString("%s: %s", path.c_str(), exception.what()).c_str());
        }
    }

    const std::string fileName = getFileName(outputDirectory);
    try
    {
        writeRecord(fileName, *this);
        return true;
    }
    catch (const EStream &)
    {
        kvwarning("Couldn't save vesk.packed_prims file '%s'", fileName.c_str());
        return false;
    }
}

bool CPrimChecker::readFile(const std::string &fileName, CPlorConfig &config)
{
    CIXml xml;
    // The namespace is needed: inside this member, a plain readFile would find the member itself.
    KVMISC::readFile(fileName, [&](CIFile &file) { xml.init(file); });

    // The file takes the configuration from the context as it is made, and its aliases then register in the file.
    const CPrimEditScope configScope(&config, nullptr);
    // Declared between the two scopes, so it is destroyed after fileScope, which points to it, and
    // before configScope.
    CPrimitives primitives;
    const CPrimEditScope fileScope(&config, &primitives);

    if (_Settings.Verbose)
        kvinfo("Loaded prim file '%s'", fileName.c_str());
    // Both reading and drawing are covered, so that an error from either names the file it came
    // from.
    try
    {
        if (!primitives.read(xml.getRootNode(), fileName, config))
        {
            kvwarning("Can't use primitive file '%s', xml parse error", fileName.c_str());
            return false;
        }
        readPrimitive(*primitives.RootNode);
        return true;
    }
    catch (const Exception &exception)
    {
        throw Exception("%s: %s", fileName.c_str(), exception.what());
    }
}

// Walks the tree depth first, drawing a zone before its children. A primitive that is no zone, or
// whose class is unknown, draws nothing itself, yet its children are still visited.
void CPrimChecker::readPrimitive(const IPrimitive &primitive)
{
    const auto *const zone = dynamic_cast<const CPrimZone *>(&primitive);
    // When the cast gives null, the && stops before the property is asked for.
    if (std::string className; zone && zone->getPropertyByName("class", className))
    {
        for (const auto &[name, flag] : FlagsByClass)
        {
            if (name == className)
                render(*zone, flag);
        }
    }

    for (uint32 index = 0; index < primitive.getChildCount(); ++index)
    {
        if (const IPrimitive *child = nullptr; primitive.getChild(child, index))
            readPrimitive(*child);
    }
}

} // namespace KVVESK
