#pragma once

#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/3d/visual_collision/landscape_collision_grid.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/rgba.h"

#include <optional>
#include <vector>

namespace KV3D
{

class CLandscape;
class IDriver;
struct CPointLightInfluence;

/// Puts one object on the landscape. Made and deleted by CVisualCollisionManager.
///
/// It keeps the tiles within 10 m across and 20 m up and down of some earlier query, and fetches others only for a
/// position more than 10 m from that one. So whether ground further than 10 m up or down is found depends on the
/// order of the queries, and a change to the landscape is not seen at once.
class CVisualCollisionEntity
{
public:
    explicit CVisualCollisionEntity(CVisualCollisionManager &owner);
    CVisualCollisionEntity(const CVisualCollisionEntity &) = delete;
    CVisualCollisionEntity &operator=(const CVisualCollisionEntity &) = delete;
    ~CVisualCollisionEntity();

    /// Whether triangles that face up count.
    void setGroundTest(bool on);
    bool getGroundTest() const { return _GroundTest; }
    /// Whether triangles that face down count.
    void setCeilingTest(bool on);
    bool getCeilingTest() const { return _CeilingTest; }
    /// Whether snapping takes its height from the landscape's present tessellation, rather than from the tiles.
    void setSnapToDisplayedSurface(bool on) { _SnapToDisplayedSurface = on; }
    bool getSnapToDisplayedSurface() const { return _SnapToDisplayedSurface; }

    /// The nearest triangle straight under or over `position`, valid until the next query, or null.
    const CPatchTriangle *getPatchTriangleUnderUs(const CVector &position, CVector &result);

    /// False, with nothing changed, when there is no triangle.
    bool snapToLandscape(CVector &position);
    bool snapToLandscape(CVector &position, CVector &normal);

    /// The light on the ground there; the point lights are appended. Without ground: false, and full sun.
    bool getStaticLightSetup(CRGBA sunAmbient, const CVector &position, std::vector<CPointLightInfluence> &pointLights,
                             uint8 &sunContribution, CRGBA &localAmbient);
    /// The surface tag of the tile set painted there. False without ground or paint.
    bool getSurfaceInfo(const CVector &position, uint32 &surfaceData);

    /// Outlines the tiles that are kept, with the matrices that the driver holds.
    void drawDebugGrid(IDriver &driver) const;

private:
    struct CHit
    {
        CVector Position;
        CVector Result;
        CPatchTriangle Triangle;
    };

    void refreshTiles(const CLandscape &landscape, const CVector &position);
    /// Gives every block back, so that nothing is kept of a landscape no longer bound.
    void dropTiles();
    void mergeBlocks(const CLandscape &landscape);
    std::optional<CHit> findNearestHit(const CVector &position) const;
    std::optional<float> intersectVertical(const CPatchTriangle &triangle, const CVector &position) const;

    CVisualCollisionManager &_Owner;
    bool _GroundTest = true;
    bool _CeilingTest = false;
    bool _SnapToDisplayedSurface = true;

    /// Sorted by identifier, and lent by the owner.
    std::vector<CPatchQuadBlock *> _PatchQuadBlocks;
    CLandscapeCollisionGrid _Grid;
    /// The positions that the blocks serve.
    std::optional<KVMISC::CAxisBox> _CacheBox;
    std::optional<CHit> _LastHit;
    /// The owner's landscape binding, and the zone changes of its landscape, that the blocks and the last hit come
    /// from.
    uint32 _LandscapeBinding = 0;
    uint32 _ZoneChanges = 0;

    // Work lists, kept for their storage.
    std::vector<CPatchBlockId> _WantedBlocks;
    std::vector<CPatchQuadBlock *> _FormerBlocks;
};

} // namespace KV3D
