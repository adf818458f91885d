#pragma once

#include "wyx/3d/instance_group/instance_group.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The groups that the overlay lists: the scene's own, as "Root", and then those that were loaded, which it owns.
class CGroupList
{
public:
    struct CEntry
    {
        /// Indented by its depth.
        std::string DisplayName;
        KV3D::CInstanceGroup *Group;
    };

    explicit CGroupList(KV3D::CScene &scene);
    /// Takes the groups out of the scene.
    ~CGroupList();

    void add(std::string displayName, std::unique_ptr<KV3D::CInstanceGroup> group);
    const std::vector<CEntry> &getEntries() const { return _Entries; }

private:
    KV3D::CScene &_Scene;
    std::vector<CEntry> _Entries;
    std::vector<std::unique_ptr<KV3D::CInstanceGroup>> _Loaded;
};

struct CGroupLine
{
    std::string FileName;
    size_t Depth = 0;
    /// The place, among the group lines, of the one that this hangs from; -1 for the root.
    ptrdiff_t Parent = -1;
    /// In the world, whatever the parent.
    KVMISC::CVector Position;
    /// Radians about x, then y, then z.
    KVMISC::CVector Angles;
};

struct CSceneScript
{
    std::vector<CGroupLine> Groups;
    KVMISC::CVector CameraStart;
};

CSceneScript parseSceneScript(std::string_view text);

/// Puts the script's groups into the scene and the list. A script or a group that cannot be used is a warning.
void LoadSceneScript(const std::string &path, KV3D::CScene &scene, CGroupList &groups, KVMISC::CVector &cameraStart);
