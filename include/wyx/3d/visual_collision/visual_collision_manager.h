#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/3d/visual_collision/landscape_collision_grid.h"
#include "wyx/3d/visual_collision/visual_collision_mesh.h"
#include "wyx/misc/container/block_memory.h"
#include "wyx/misc/math/matrix.h"

#include <array>
#include <map>
#include <vector>

namespace KV3D
{

class CLandscape;
class CVisualCollisionEntity;

/// Collision with what is drawn: one landscape, and any number of placed meshes. One thread uses it and its entities.
class CVisualCollisionManager
{
public:
    /// A placed mesh.
    struct CMeshInstanceCol
    {
        /// Null once its shape is gone.
        CWeakRefPtr<CVisualCollisionMesh> Mesh;
        CMatrix WorldMatrix;
        KVMISC::CAxisBox WorldBox;
        uint32 Id = 0;
        bool SkipWhenViewerInside = false;
        bool SkipWhenViewerOutside = false;
        CQuadGrid<CMeshInstanceCol *>::CNodeIterator GridNode;
    };

    CVisualCollisionManager();
    CVisualCollisionManager(const CVisualCollisionManager &) = delete;
    CVisualCollisionManager &operator=(const CVisualCollisionManager &) = delete;
    /// Every entity must have been deleted.
    ~CVisualCollisionManager();

    /// Observed, and may be null.
    void setLandscape(CLandscape *landscape);
    CLandscape *getLandscape() const { return _Landscape; }
    /// Counts the landscapes bound, so that entities know when the tiles they keep are of another one.
    uint32 getLandscapeBinding() const { return _LandscapeBinding; }

    CVisualCollisionEntity *createEntity();
    /// Ignores null.
    void deleteEntity(CVisualCollisionEntity *entity);

    /// A lumel l, from 0 to 1, gives (l / threshold) ^ power of the sun. The power is kept from 0 to 1.
    void setSunContributionCurve(float power, float threshold);
    uint8 getSunContribution(uint8 lumel) const { return _SunContributions[lumel]; }

    // Meshes

    /// The mesh is observed. Identifiers start at 1 and are not reused; a null mesh gives 0.
    uint32 addCollisionMesh(CVisualCollisionMesh *mesh, const CMatrix &worldMatrix, bool skipWhenViewerInside,
                            bool skipWhenViewerOutside);
    /// Ignores an unknown identifier.
    void removeCollisionMesh(uint32 id);
    /// Replaces `found` by those whose boxes meet `box`, skipped or not. Each lasts until it is removed.
    void getCollisionMeshes(const KVMISC::CAxisBox &box, std::vector<const CMeshInstanceCol *> &found);
    void setViewerInside(bool inside) { _ViewerInside = inside; }

    // Queries

    /// The fraction of the way that a cylinder or a cone gets: 1 when it meets nothing. See CSweepQuery.
    float getSweepCollision(const CVector &start, const CVector &end, float radius, bool cone);
    bool getSegmentCollision(const CVector &start, const CVector &end, bool landscapeOnly);

    /// Draws a caster's shadow on the meshes. If there are any, the driver's light 0 is replaced.
    void receiveShadowMap(IDriver &driver, const CShadowMap &shadowMap, const CVector &casterPos, CMaterial &material,
                          const CShadowProjector &projector);

    // For the entities and their grids

    CVisualTileDescNode *newVisualTileDescNode() { return _TileDescNodes.allocate(); }
    void deleteVisualTileDescNode(CVisualTileDescNode *node) { _TileDescNodes.free(node); }
    CPatchQuadBlock *newPatchQuadBlock() { return _PatchQuadBlocks.allocate(); }
    void deletePatchQuadBlock(CPatchQuadBlock *block) { _PatchQuadBlocks.free(block); }

private:
    bool isSkipped(const CMeshInstanceCol &instance) const
    {
        return _ViewerInside ? instance.SkipWhenViewerInside : instance.SkipWhenViewerOutside;
    }
    float getFreeFraction(const CMeshInstanceCol &instance, const CSweepQuery &query) const;

    CWeakRefPtr<CLandscape> _Landscape;
    uint32 _LandscapeBinding = 0;
    KVMISC::CBlockMemory<CVisualTileDescNode> _TileDescNodes{40000};
    KVMISC::CBlockMemory<CPatchQuadBlock> _PatchQuadBlocks{160};
    std::map<uint32, CMeshInstanceCol> _Meshes;
    CQuadGrid<CMeshInstanceCol *> _MeshGrid;
    uint32 _NextMeshId = 1;
    std::array<uint8, 256> _SunContributions{};
    bool _ViewerInside = false;
    CIndexBuffer _ShadowIndexBuffer;
};

} // namespace KV3D
