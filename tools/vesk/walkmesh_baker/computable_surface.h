#pragma once

#include "vesk/walkmesh_baker/computable_surface_border.h"
#include "vesk/walkmesh_baker/surf_element.h"
#include "wyx/vesk/surface_quad_tree.h"

#include <vector>

namespace KVVESK
{

class CZoneTessellation;

/// Connected elements of one kind. It points into its tessellation, which must outlive it.
class CComputableSurface
{
public:
    /// What a candidate shares with the seed, to belong with it.
    enum class ECriterion
    {
        /// Walkable or not, and forced so or not.
        SameValidity,
        /// Walkable, in the same zone, band and water, and hinted alike.
        SameQuantas
    };

    /// The `WaterHeight` of a surface on dry land.
    static constexpr float NoWaterHeight = 123456;

    /// From 0 up in the centre zone, and from -1024 down in its neighbours.
    sint32 SurfaceId = NoSurface;
    std::vector<CSurfElement *> Elements;
    /// The tessellation's borders, and which of them this surface traced: those that have it on their left.
    std::vector<CComputableSurfaceBorder> *BorderKeeper = nullptr;
    std::vector<uint16> BorderIds;
    bool IsUnderWater = false;
    bool ClusterHint = false;
    float Area = 0;
    float WaterHeight = NoWaterHeight;
    uint8 QuantHeight = 0;
    /// Always empty: the height of the ground is its band.
    CSurfaceQuadTree QuadTree;
    CVector Center;

    /// What one fill after another may share, so that it keeps its room.
    struct CFloodLists
    {
        std::vector<CSurfElement *> Pending;
        std::vector<CSurfElement *> Reached;
    };

    /// Takes every element without a surface that can be reached from `seed` through elements that pass. Only a fill
    /// by `SameQuantas` measures the centre, since the surfaces of the same validity are only ever asked for their
    /// size; and it cuts the links from the elements it takes to those that are not walkable, which no surface will
    /// lie across.
    void floodFill(CSurfElement &seed, sint32 surfaceId, ECriterion criterion, const CZoneTessellation &tessellation,
                   CFloodLists &lists);
    CAxisBox computeBBox(const std::vector<CVector> &vertices) const;

    /// Traces the borders that no other surface has traced yet. Throws Exception when their ids run out.
    void buildBorders(const CZoneTessellation &tessellation);

    /// False when two segments of its borders cross away from their ends.
    bool checkConsistency() const;
    /// The same for a surface that was consistent until one border changed: it looks around that border only.
    bool checkConsistencyAround(const CComputableSurfaceBorder &changed) const;

private:
    void traceBorder(const CZoneTessellation &tessellation, CSurfElement &element, uint32 edge);
    /// Appends the vertices from the start of the edge on, with `sens` 1, or from its end back, with `sens` 2.
    static void followBorder(const CZoneTessellation &tessellation, CSurfElement &first, uint32 edge, uint32 sens,
                             std::vector<CVector> &vertices, bool &loop);
};

} // namespace KVVESK
