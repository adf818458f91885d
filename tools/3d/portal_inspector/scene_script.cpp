/*
 * Turns a text script into a list of groups and puts those groups into a scene. `parseSceneScript`
 * works on text alone; `LoadSceneScript` does the file and scene work. The leading '+' signs of a
 * line give its depth, from which `CAncestry` finds the parent as the index of an earlier line, so
 * parents are loaded before their children. An unreadable script or unusable group costs a
 * warning, not the run. Loaded groups pass to `CGroupList`, whose scene must outlive it.
 */
#include "scene_script.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <locale>
#include <ranges>
#include <sstream>
#include <utility>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr size_t IndentWidth = 3;

/// Takes the next line that is not empty off `text`. Empty at the end.
std::string_view readLine(std::string_view &text)
{
    constexpr std::string_view LineEnds = "\r\n";
    // At the end of the text the search gives `npos`, and `remove_prefix` must not be asked for
    // more than the size.
    text.remove_prefix(std::min(text.find_first_not_of(LineEnds), text.size()));
    const std::string_view line = text.substr(0, text.find_first_of(LineEnds));
    text.remove_prefix(line.size());
    return line;
}

/// A word and up to six numbers.
CGroupLine parseFields(std::string_view text)
{
    std::istringstream fields{std::string(text)};
    // Keeps '.' as the decimal point whatever locale the program runs in.
    fields.imbue(std::locale::classic());
    CGroupLine line;
    fields >> line.FileName;
    // The first field that is not a number stops the reading: after "a.ig 1 2 x 4" the 4 is not
    // taken.
    for (CVector *triple : {&line.Position, &line.Angles})
        fields >> triple->x >> triple->y >> triple->z;
    return line;
}

/// The chain of lines that the next one may hang from.
class CAncestry
{
public:
    /// Returns the line's parent.
    ptrdiff_t enter(ptrdiff_t line, size_t depth)
    {
        // The entries at this depth or deeper are dropped, and what is left at the back is the
        // parent. Depths 0, 1, 1, 0 give the parents -1, 0, 0, -1. A jump of several levels adds
        // just one entry, so the difference can exceed the chain: depths 0, 3, 1 ask for 3 of 2
        // entries, hence the `min`.
        if (_Depth >= depth)
            _Chain.resize(_Chain.size() - std::min(_Depth - depth + 1, _Chain.size()));
        _Depth = depth;
        const ptrdiff_t parent = _Chain.empty() ? -1 : _Chain.back();
        _Chain.push_back(line);
        return parent;
    }

private:
    std::vector<ptrdiff_t> _Chain;
    size_t _Depth = 0;
};

/// Throws for a name that the search paths do not know and for a damaged file.
std::unique_ptr<CInstanceGroup> loadGroupFile(const std::string &name)
{
    // A file that is found but does not open still yields a group, which is placed and listed like
    // the others.
    auto group = std::make_unique<CInstanceGroup>();
    CIFile file;
    if (file.open(CPath::lookup(name)))
        file.serial(*group);
    else
        kvwarning("The group '%s' does not open and is left empty", name.c_str());
    return group;
}

void placeGroup(CInstanceGroup &group, const CGroupLine &line, CInstanceGroup *parent, CScene &scene)
{
    group.createRoot(scene);
    group.setPos(line.Position);
    group.setRotQuat(group.getRotQuat() * CQuat(CVector::I, line.Angles.x) * CQuat(CVector::J, line.Angles.y) *
                     CQuat(CVector::K, line.Angles.z));
    // The parent serves as cluster system only; position and rotation above are not relative to
    // it.
    group.setClusterSystemForInstances(parent);
    group.addToScene(scene);
}

/// Null when the group cannot be used.
std::unique_ptr<CInstanceGroup> addGroup(const CGroupLine &line, CInstanceGroup *parent, CScene &scene)
{
    std::unique_ptr<CInstanceGroup> group;
    try
    {
        group = loadGroupFile(line.FileName);
        placeGroup(*group, line, parent, scene);
        return group;
    }
    catch (const Exception &error)
    {
        kvwarning("The group '%s' is left out: %s", line.FileName.c_str(), error.what());
        // Null when loading threw. When placing threw, the group may already be partly in the
        // scene and must leave it before it is destroyed on return.
        if (group)
            group->removeFromScene(scene);
        return nullptr;
    }
}

CSceneScript readSceneScript(const std::string &path)
{
    try
    {
        return parseSceneScript(readWholeFile(path));
    }
    catch (const Exception &error)
    {
        kvwarning("The scene stays empty: %s", error.what());
        return {};
    }
}

} // namespace

// "Root" has an entry but no place in `_Loaded`: the scene owns that group, and the destructor
// leaves it alone.
CGroupList::CGroupList(CScene &scene) : _Scene(scene), _Entries{{"Root", scene.getGlobalInstanceGroup()}} {}

CGroupList::~CGroupList()
{
    // Children were added after their parents, so the reverse order takes them out first.
    for (const auto &group : _Loaded | std::views::reverse)
        group->removeFromScene(_Scene);
}

void CGroupList::add(std::string displayName, std::unique_ptr<CInstanceGroup> group)
{
    // The pointer is read before the move below empties `group`.
    _Entries.push_back({std::move(displayName), group.get()});
    _Loaded.push_back(std::move(group));
}

CSceneScript parseSceneScript(std::string_view text)
{
    CSceneScript script;
    CAncestry ancestry;
    for (;;)
    {
        const std::string_view line = readLine(text);
        const size_t start = line.find_first_not_of(" \t+");
        // Reached at the end of the text, where the line is empty, and also by a line of nothing
        // but blanks and '+'.
        if (start == std::string_view::npos)
            return script;
        if (line[start] == '/')
            continue;

        CGroupLine fields = parseFields(line.substr(start));
        // The camera's line is no group: it stays out of the ancestry, so the lines around it keep
        // their parents. If there are several, the last one counts.
        if (equalsNoCase(fields.FileName, "CAMERA_START"))
        {
            script.CameraStart = fields.Position;
            continue;
        }
        // Blanks are mere layout: " ++ hall.ig" has depth 2.
        fields.Depth = static_cast<size_t>(std::ranges::count(line.substr(0, start), '+'));
        // The size before the `push_back` is the index that this line is about to get.
        fields.Parent = ancestry.enter(std::ssize(script.Groups), fields.Depth);
        script.Groups.push_back(std::move(fields));
    }
}

void LoadSceneScript(const std::string &path, CScene &scene, CGroupList &groups, CVector &cameraStart)
{
    const CSceneScript script = readSceneScript(path);
    cameraStart = script.CameraStart;

    std::vector<CInstanceGroup *> groupOfLine;
    for (const CGroupLine &line : script.Groups)
    {
        CInstanceGroup *parent = line.Parent < 0 ? scene.getGlobalInstanceGroup() : groupOfLine[size_t(line.Parent)];
        std::unique_ptr<CInstanceGroup> group = addGroup(line, parent, scene);
        // Null is stored too, since `Parent` counts all group lines. The children of a group left
        // out thus get a null parent.
        groupOfLine.push_back(group.get());
        if (group)
            groups.add(std::string((line.Depth + 1) * IndentWidth, ' ') + line.FileName, std::move(group));
    }
}
