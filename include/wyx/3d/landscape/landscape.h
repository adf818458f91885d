#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/landscape/bad_bind.h"
#include "wyx/3d/landscape/height_field.h"
#include "wyx/3d/landscape/zone.h"
#include "wyx/3d/tessellation/tess_block.h"
#include "wyx/3d/tessellation/tess_face.h"
#include "wyx/3d/tessellation/tess_face_priority_list.h"
#include "wyx/3d/tessellation/tile_material.h"
#include "wyx/3d/tile/far_tile_bank.h"
#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/container/block_memory.h"
#include "wyx/misc/math/rgba.h"

#include <map>
#include <string>
#include <vector>

namespace KV3D
{

class CScene;

/// The zones that are loaded together, bound into one surface, and all that they share.
///
/// A baking program needs no driver:
///
///     landscape.init();
///     landscape.addZone(zone);
///     landscape.verifyBinds();
///     landscape.setTessellationThreshold(0);
///     landscape.refineAll(CVector::Null);
///     landscape.averageTesselationVertices();
///     landscape.collectTessellationLeaves(leaves);
///
/// and then reads the `EndPos` of the leaves' vertices. Changes go through CLandscapeGlobals, so only one thread at a
/// time may change any landscape of the process.
class CLandscape : public CRefCount
{
public:
    /// Brackets a change to the tessellation.
    class CUpdateScope
    {
    public:
        explicit CUpdateScope(CLandscape &landscape, const CVector &refineCenter = CVector::Null);
        CUpdateScope(const CUpdateScope &) = delete;
        CUpdateScope &operator=(const CUpdateScope &) = delete;
        ~CUpdateScope();

    private:
        CLandscape &_Landscape;
    };

    /// Fill these before adding zones: the noise maps shape the surface.
    CTileBank TileBank;
    CFarTileBank FarTileBank;

    CLandscape();
    CLandscape(const CLandscape &) = delete;
    CLandscape &operator=(const CLandscape &) = delete;
    ~CLandscape() override;

    /// Call once, before the first zone.
    void init();

    // Zones

    /// Adds a copy. False when that identifier is loaded already. A zone that fails CZone::checkBindsAgainst throws,
    /// and the landscape stays as it was.
    bool addZone(const CZone &zone);
    bool removeZone(uint16 zoneId);
    void clear();

    const TZoneMap &getZones() const { return _Zones; }
    /// In increasing order.
    void getLoadedZoneIds(std::vector<uint16> &zoneIds) const;
    /// Null when it is not loaded.
    CZone *findZone(uint16 zoneId);
    const CZone *findZone(uint16 zoneId) const;
    static void buildZoneName(uint16 zoneId, std::string &name);

    /// Throw EBadBind for the one-to-one binds that a loaded neighbour does not return. The faces stay apart there.
    void verifyBinds() const;
    void verifyBinds(uint16 zoneId) const;

    /// Lifts the zones that are added from now on.
    void setHeightField(const CHeightMap &map) { _HeightField.build(map); }
    CVector getHeightFieldDeltaZ(float x, float y) const { return {0, 0, _HeightField.heightAt(x, y)}; }

    // Settings

    /// With 0, every face is split as far as it may be, wherever the eye is.
    void setTessellationThreshold(float threshold);
    float getTessellationThreshold() const { return _RefineThreshold; }
    /// Up to this distance faces are split down to the tiles.
    void setTileNearDistance(float distance);
    float getTileNearDistance() const { return _TileNearDistance; }
    /// How many times, at most 4, a face may be split below the level of the tiles.
    void setTileMaxSubdivision(uint32 tileDiv);
    uint32 getTileMaxSubdivision() const { return _TileMaxSubdivision; }
    void enablePatchNoise(bool enable) { _NoiseEnabled = enable; }
    bool isPatchNoiseEnabled() const { return _NoiseEnabled; }

    // Refinement

    /// One step for a moving eye: tests only the faces whose answer may have changed.
    void refine(const CVector &refineCenter);
    /// Tests every face.
    void refineAll(const CVector &refineCenter);
    void excludePatchFromRefineAll(uint16 zoneId, uint32 patch, bool exclude);
    /// Moves each vertex on a bound edge halfway between the two patches' surfaces.
    void averageTesselationVertices();
    /// By zone, then by patch. They last until the next change to the tessellation.
    void collectTessellationLeaves(std::vector<const CTessFace *> &leaves) const;

    // Queries that ignore the tessellation. Each replaces the content of its vector.

    /// Two triangles for each tile.
    void buildCollideFaces(uint16 zoneId, sint32 patch, std::vector<KVMISC::CTriangle> &faces) const;
    /// The same for every patch near `box`; with `clip`, only the triangles that meet it.
    void buildTileGridTrianglesInBBox(const KVMISC::CAxisBoxExt &box, std::vector<KVMISC::CTriangle> &faces,
                                      bool clip) const;
    void buildTrianglesInBBox(const KVMISC::CAxisBox &box, std::vector<CPatchTriangle> &triangles,
                              uint8 tileTessLevel) const;
    void buildPatchBlocksInBBox(const KVMISC::CAxisBox &box, std::vector<CPatchBlockId> &blocks) const;
    void fillPatchQuadBlock(CPatchQuadBlock &quadBlock) const;

    // Queries at a point of a patch. For a zone that is not loaded they give the origin, null, 255 and nothing.

    CVector getTesselatedPos(const CPatchIdent &patchId, const CUV &uv) const;
    const CTileElement *getTileElement(const CPatchIdent &patchId, const CUV &uv) const;
    uint8 getLumel(const CPatchIdent &patchId, const CUV &uv) const;
    void appendTileLightInfluences(const CPatchIdent &patchId, const CUV &uv,
                                   std::vector<CPointLightInfluence> &lights) const;

    // The zones' lights and colours

    void clearPointLights();
    void bindPointLightsToScene(CScene &scene);
    void updatePointLightFactors(const CScene &scene);
    void setPointLightMaterialColor(CRGBA color) { _PointLightMaterialColor = color; }
    CRGBA getPointLightMaterialColor() const { return _PointLightMaterialColor; }
    void setTileColorsFromVegetableState(const CRGBA colors[4]);

    // For the zones, patches and faces

    /// Faces carry nothing for drawing until this is first called, which spares the baking programs that work.
    void requireRenderData();
    bool hasRenderData() const { return _HasRenderData; }

    /// Publishes the settings in CLandscapeGlobals and locks the vertex buffers.
    void prepareGlobalsAndLock(const CVector &refineCenter);
    /// Locks nest; `force` undoes them all.
    void lockBuffers();
    void unlockBuffers(bool force = false);
    void flushTessBlockModifications();

    /// A new face waits for the next `refine` to test it.
    CTessFace *newTessFace();
    void deleteTessFace(CTessFace *face) { _TessFaceAllocator.free(face); }
    CTessVertex *newTessVertex() { return _TessVertexAllocator.allocate(); }
    void deleteTessVertex(CTessVertex *vertex) { _TessVertexAllocator.free(vertex); }
    CTessFarVertex *newTessFarVertex() { return _TessFarVertexAllocator.allocate(); }
    void deleteTessFarVertex(CTessFarVertex *vertex) { _TessFarVertexAllocator.free(vertex); }
    CTessNearVertex *newTessNearVertex() { return _TessNearVertexAllocator.allocate(); }
    void deleteTessNearVertex(CTessNearVertex *vertex) { _TessNearVertexAllocator.free(vertex); }
    CTileMaterial *newTileMaterial() { return _TileMaterialAllocator.allocate(); }
    void deleteTileMaterial(CTileMaterial *material) { _TileMaterialAllocator.free(material); }
    CTileFace *newTileFace() { return _TileFaceAllocator.allocate(); }
    void deleteTileFace(CTileFace *face) { _TileFaceAllocator.free(face); }
    /// Of all six kinds.
    sint32 countAllocatedElements() const;

    CTessFacePriorityList &getSplitPriorityList() { return _SplitPriorityList; }
    CTessFacePriorityList &getMergePriorityList() { return _MergePriorityList; }

private:
    struct CPatchIdentEx : CPatchIdent
    {
        CPatch *Patch = nullptr;
    };

    void addToPatchGrid(CZone &zone);
    void removeFromPatchGrid(const CZone &zone);
    void appendBadBinds(const CZone &zone, std::vector<CPatchIdent> &errors) const;
    /// Null when there is no such patch.
    const CPatch *findPatch(const CPatchIdent &patchId) const;
    void publishRefineSettings(const CVector &refineCenter) const;

    // The allocators come first, because all that follows gives elements back to them.
    KVMISC::CBlockMemory<CTessFace> _TessFaceAllocator{16000};
    KVMISC::CBlockMemory<CTessVertex> _TessVertexAllocator{16000};
    KVMISC::CBlockMemory<CTessFarVertex> _TessFarVertexAllocator{8000};
    KVMISC::CBlockMemory<CTessNearVertex> _TessNearVertexAllocator{8000};
    KVMISC::CBlockMemory<CTileMaterial> _TileMaterialAllocator{8000};
    KVMISC::CBlockMemory<CTileFace> _TileFaceAllocator{8000};
    CFaceVectorPool _FaceVectorPool;
    CTessBlock _TessBlockModificationRoot;

    std::map<uint16, CZone> _ZoneStorage;
    /// The zones enter and leave this map themselves, as they are compiled and released.
    TZoneMap _Zones;
    CQuadGrid<CPatchIdentEx> _PatchGrid;
    CHeightField _HeightField;

    float _RefineThreshold = 0.001f;
    float _TileNearDistance = 100;
    float _FarFadeWidth = 10;
    uint32 _TileMaxSubdivision = 0;
    bool _NoiseEnabled = true;
    CRGBA _PointLightMaterialColor = CRGBA::White;

    CTessFacePriorityList _SplitPriorityList;
    CTessFacePriorityList _MergePriorityList;
    CListNode _NewFaces;
    CVector _LastRefineCenter;
    bool _RefineAllNext = true;

    bool _HasRenderData = false;
    bool _VertexProgramOn = false;
    sint32 _BufferLockCount = 0;
};

} // namespace KV3D
