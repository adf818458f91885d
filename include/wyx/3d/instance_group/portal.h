#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/text/string_mapper.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace KV3D
{

class CCluster;

/// The opening between two clusters: a flat convex polygon. Its front is the side from which it runs counter-clockwise.
class CPortal
{
public:
    /// How far a vertex may lie off a portal's plane, or a point outside a cluster.
    static constexpr float Tolerance = 0.005f;

    CPortal();

    /// In the group's frame. False, with nothing changed, for fewer than three vertices or a polygon that is not flat,
    /// which one with a coordinate that is not a number is not.
    bool setPoly(const std::vector<CVector> &poly);
    void getPoly(std::vector<CVector> &poly) const { poly = LocalPoly; }
    const std::vector<CVector> &getLocalPoly() const { return LocalPoly; }
    const std::vector<CVector> &getWorldPoly() const { return Poly; }
    void setWorldMatrix(const CMatrix &matrix);
    /// Moves the local polygon as well. Unlike setPoly it cannot be refused when rounding bends the polygon.
    void applyMatrix(const CMatrix &matrix);

    /// Fills the first empty slot; false when both are taken.
    bool setCluster(CCluster *cluster);
    uint32 getNumClusters() const { return (Clusters[0] != nullptr) + (Clusters[1] != nullptr); }
    CCluster *getCluster(uint32 slot) const { return Clusters.at(slot); }
    CCluster *getOtherCluster(const CCluster *cluster) const { return Clusters[Clusters[0] == cluster ? 1 : 0]; }
    void resetClusterLinks() { Clusters = {}; }
    /// Empties the slots that hold `cluster`.
    void forgetCluster(const CCluster *cluster) { std::ranges::replace(Clusters, cluster, nullptr); }

    bool isInFront(const CVector &position) const;
    /// Narrows `pyramid`, whose first two planes are the near and the far one, to what `observer` sees through the
    /// portal. False, with the pyramid unchanged, when that is nothing.
    bool clipPyramid(const CVector &observer, std::vector<CPlane> &pyramid) const;
    /// Whether the segment passes strictly inside the polygon, open or not.
    bool clipRay(const CVector &start, const CVector &end) const;

    void open(bool opened) { Opened = opened; }
    bool isOpened() const { return Opened; }
    /// Doors are the portals that have a name.
    void setName(const std::string &name) { Name = name; }
    const std::string &getName() const { return Name; }

    void setOcclusionModel(const std::string &name);
    const std::string &getOcclusionModel() const { return KVMISC::CStringIdMap::textOf(OcclusionModelId); }
    KVMISC::TStringId getOcclusionModelId() const { return OcclusionModelId; }
    void setOpenOcclusionModel(const std::string &name);
    const std::string &getOpenOcclusionModel() const { return KVMISC::CStringIdMap::textOf(OpenOcclusionModelId); }
    KVMISC::TStringId getOpenOcclusionModelId() const { return OpenOcclusionModelId; }

    /// The clusters and the opened flag are not stored.
    void serial(IStream &stream);

private:
    // Points the slots at its cluster models while it is in a scene.
    friend class CInstanceGroup;

    std::array<CCluster *, 2> Clusters{};
    std::string Name;
    bool Opened = true;
    std::vector<CVector> LocalPoly;
    std::vector<CVector> Poly;
    KVMISC::TStringId OcclusionModelId;
    KVMISC::TStringId OpenOcclusionModelId;
};

} // namespace KV3D
