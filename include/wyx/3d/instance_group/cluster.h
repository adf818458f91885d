#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/text/string_mapper.h"

#include <string>
#include <vector>

namespace KV3D
{

class CInstanceGroup;
class CPortal;

/// A convex cell of space, such as a room. Its clip children are seen only from inside it or through its portals.
/// A group keeps descriptions by value and makes a scene model of each. Without planes a cluster is all of space.
class CCluster : public CTransform
{
public:
    /// The entry in the clip traversal's grid; null while there is none.
    CQuadGrid<CCluster *>::CNodeIterator GridNode;
    std::string Name;
    /// The father can be seen from here, and this cluster from the father.
    bool FatherVisible = false;
    bool VisibleFromFather = false;
    /// A second such pair, kept for the application.
    bool FatherLinkB = false;
    bool LinkFromFatherB = false;
    /// The cluster of another group that this one stands in.
    CCluster *Father = nullptr;
    std::vector<CCluster *> Children;
    CInstanceGroup *Group = nullptr;
    /// Set by the clip traversal while it runs.
    bool CameraIn = false;

    static void registerToScene();

    CCluster();
    CCluster(const CCluster &) = default;
    CCluster &operator=(const CCluster &) = default;
    ~CCluster() override;

    /// The points are in the local frame, counter-clockwise from outside. A face already present is accepted and adds
    /// nothing; one outside the volume is refused.
    bool addFace(const CVector &p1, const CVector &p2, const CVector &p3);

    // Queries in world space. The planes face outwards.

    bool contains(const CVector &point) const;
    /// Touching counts.
    bool contains(const CVector &center, float radius) const;
    bool intersects(const KVMISC::CAxisBox &box) const;
    /// Keeps the part of the segment inside the volume; false when there is none.
    bool clipSegment(CVector &p1, CVector &p2) const;
    const KVMISC::CAxisBox &getBBox() const { return BBox; }
    const std::vector<CPlane> &getVolume() const { return _Volume; }
    const KVMISC::CAxisBox &getLocalBBox() const { return LocalBBox; }
    const std::vector<CPlane> &getLocalVolume() const { return _LocalVolume; }

    void clearPortals() { Portals.clear(); }
    void addPortal(CPortal *portal) { Portals.push_back(portal); }
    void removePortal(CPortal *portal);
    uint32 getNumPortals() const { return static_cast<uint32>(Portals.size()); }
    CPortal *getPortal(uint32 index) const { return Portals.at(index); }
    const std::vector<CPortal *> &getPortals() const { return Portals; }

    void attachToFatherCluster(CCluster &father);
    void detachFromFather();
    void detachChildren();
    void detachFromTree();

    void setGroupName(const std::string &name);
    void setGroupNameId(KVMISC::TStringId id) { GroupNameId = id; }
    const std::string &getGroupName() const { return KVMISC::CStringIdMap::textOf(GroupNameId); }
    KVMISC::TStringId getGroupNameId() const { return GroupNameId; }
    void setEffectName(const std::string &name);
    void setEffectNameId(KVMISC::TStringId id) { EffectNameId = id; }
    const std::string &getEffectName() const { return KVMISC::CStringIdMap::textOf(EffectNameId); }
    KVMISC::TStringId getEffectNameId() const { return EffectNameId; }

    /// Takes the volume, portals, flags and names, but nothing that ties a cluster to a scene.
    void copyDescription(const CCluster &description);

    /// Derives the world volume from the local one.
    void setWorldMatrix(const CMatrix &matrix);
    /// The same for a scene's model, whose portals and grid entry follow.
    void moveInScene(const CMatrix &matrix);
    /// Moves the local volume as well.
    void applyMatrix(const CMatrix &matrix);

    void traverseHrc() override;
    void traverseClip() override { recursiveClip(nullptr); }
    bool clip() override { return true; }

    /// Clips what stands here against the traversal's pyramid, then goes on through every portal in view. A cluster is
    /// walked again for each further path that reaches it; in one pass the walk leaves a cluster through each of its
    /// portals, to its father and to each child up to MaxWalksPerWay times.
    static constexpr uint32 MaxWalksPerWay = 8;
    void recursiveClip(CTransform *caller);
    /// Adds to `result` the clusters that a point moving from `start` to `end` passes through, each once, in the
    /// order in which the walk first reaches them.
    void collectAlongRay(const CVector &start, const CVector &end, std::vector<CCluster *> &result);

    /// The links are not stored.
    void serial(IStream &stream);

private:
    /// Counts a walk out along way `way`: a portal's index, then the father, then each child. False once the
    /// walk has gone that way often enough in this pass.
    bool admitWalk(size_t way);
    void clipThroughPortals(const CTransform *caller);
    void resetWorldVolume();

    std::vector<CPortal *> Portals;
    KVMISC::CAxisBox LocalBBox;
    std::vector<CPlane> _LocalVolume;
    KVMISC::CAxisBox BBox;
    std::vector<CPlane> _Volume;
    KVMISC::TStringId GroupNameId = nullptr;
    KVMISC::TStringId EffectNameId;
    /// Set while a walk is inside, so that a cycle of portals ends.
    bool Visited = false;
    /// The pyramid with which the walk came in; a member so that its storage lasts from frame to frame.
    std::vector<CPlane> _EntryPyramid;
    /// How often the portal walk of the clip pass of that date went out along each way.
    uint64 _WalkDate = 0;
    std::vector<uint32> _WalkCounts;
};

} // namespace KV3D
