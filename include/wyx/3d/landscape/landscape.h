#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/landscape/bad_bind.h"
#include "wyx/3d/landscape/height_field.h"
#include "wyx/3d/landscape/landscape_vb_allocator.h"
#include "wyx/3d/landscape/patch_rdr_pass.h"
#include "wyx/3d/landscape/zone.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/tessellation/tess_block.h"
#include "wyx/3d/tessellation/tess_face.h"
#include "wyx/3d/tessellation/tess_face_priority_list.h"
#include "wyx/3d/tessellation/tile_material.h"
#include "wyx/3d/tile/far_tile_bank.h"
#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/container/block_memory.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CLandscapeModel;
class CScene;
class CShadowMap;
class CShadowPolyReceiver;
class CTextureDLM;
class CTextureNear;
class ITileCallback;

/// The zones that are loaded together, bound into one surface, and all that they share.
///
/// A baking program needs no driver:
///
///     landscape.init();
///     landscape.addZone(zone);
///     landscape.verifyBinds();
///     landscape.setTessellationThreshold(0);
///     landscape.refineAll(CVector::Null);
///     landscape.averageTesselationVertices(leaves);
///
/// and then reads the `EndPos` of the leaves' vertices. Changes go through CLandscapeGlobals, so only one thread at a
/// time may change any landscape of the process. To draw a landscape, see CLandscapeModel.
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

    /// The sides of the view, facing outward.
    using TClipPlanes = std::span<const CPlane, KV3D_TESSBLOCK_NUM_CLIP_PLANE>;

    /// Fill these before adding zones: the noise maps shape the surface.
    CTileBank TileBank;
    CFarTileBank FarTileBank;
    /// Null outside a scene.
    CLandscapeModel *OwnerModel = nullptr;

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
    /// The same, taking what `zone` holds instead of copying it (see CZone::build). `zone` is left as it was when
    /// it is not added.
    bool addZone(CZone &&zone);
    bool removeZone(uint16 zoneId);
    /// Also releases the tiles and forgets the driver.
    void clear();

    const TZoneMap &getZones() const { return _Zones; }
    /// Counts the zones added and removed, so that what was taken from the zones knows when to be taken again.
    uint32 getZoneChanges() const { return _ZoneChanges; }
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
    /// How many times, at most 4, a face may be split below the level of the tiles; a larger count is reported and
    /// taken as 4.
    void setTileMaxSubdivision(uint32 tileDiv);
    uint32 getTileMaxSubdivision() const { return _TileMaxSubdivision; }
    void enablePatchNoise(bool enable) { _NoiseEnabled = enable; }
    bool isPatchNoiseEnabled() const { return _NoiseEnabled; }

    // Refinement

    /// Keeps the faces in the priority lists that `refine` walks, which only a landscape refined for a moving eye
    /// needs. Asked before the first zone is added; the others refine with refineAll, and their faces are smaller.
    void refineStepwise();
    bool refinesStepwise() const { return _RefinesStepwise; }
    /// One step for a moving eye: tests only the faces whose answer may have changed. See refineStepwise.
    void refine(const CVector &refineCenter);
    const CVector &getLastRefineCenter() const { return _LastRefineCenter; }
    /// Tests every face.
    void refineAll(const CVector &refineCenter);
    void excludePatchFromRefineAll(uint16 zoneId, uint32 patch, bool exclude);
    /// Has `forEach` compute where a refine to `subdivision` levels below the tiles puts the vertices of each patch
    /// that refineAll refines, so that the refine only looks them up (see CPatch::computePositionsAhead). The tile
    /// bank's displacement maps are loaded before `forEach` is called, which may then start a refine beside it. Until
    /// dropPositionsAhead no zone may be added, removed or changed.
    void computePositionsAhead(uint32 subdivision, const CZone::TForEach &forEach);
    void dropPositionsAhead();
    /// Moves each vertex on a bound edge halfway between the two patches' surfaces.
    void averageTesselationVertices();
    /// The same, and in the same walk replaces `leaves` by what collectTessellationLeaves gives after it.
    void averageTesselationVertices(std::vector<const CTessFace *> &leaves);
    /// The memory of about `faceCount` more faces and their vertices, laid out ahead in as many parts as this says, so
    /// that a refinement takes slots whose pages are touched already.
    uint32 countTessellationBlocks(uint64 faceCount) const;
    /// Lays out one of those parts. Any threads may call it at once, also while zones are added or refined.
    void prepareTessellationBlock(uint32 block);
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

    // Collisions and shadows. They see the faces that the last refinement brought down to the tiles.

    /// The fraction of the way from `start` to `end` that is free, for a cylinder or a cone of that radius.
    float getCameraCollision(const CVector &start, const CVector &end, float radius, bool cone);
    float getSegmentCollision(const CVector &start, const CVector &end);
    /// Draws relative to `pzb`.
    void receiveShadowMap(IDriver *driver, const CShadowMap *map, const CVector &casterPos, CMaterial &material,
                          const CVector &pzb);

    // A frame: setDriver, clip, updateLighting, computeDynamicLighting, refine, render

    void setDriver(IDriver *drv);
    void setDepthFunction(CMaterial::TZFunc function);
    /// Vertices are drawn relative to this point, which the driver's model matrix must add again.
    void setPZBModelPosition(const CVector &position) { _PZBModelPosition = position; }
    const CVector &getPZBModelPosition() const { return _PZBModelPosition; }
    /// The planes face outward.
    void clip(const CVector &refineCenter, const std::vector<CPlane> &pyramid);
    /// Ends every lock of the buffers.
    void render(const CVector &refineCenter, const CVector &frontVector, TClipPlanes pyramid, bool doTileAddPass);

    // Tiles, by their numbers in the bank. One is loaded when it is first needed.

    /// Due after the banks are loaded. False when they do not match; far pixels of a wrong size are erased.
    bool validateTileBanks();
    /// Loads and uploads ahead of need.
    void flushTiles(IDriver *driver, uint32 tileStart, uint32 nbTiles);
    /// Those that are being drawn come back at once.
    void releaseTiles(uint32 tileStart, uint32 nbTiles);
    void releaseAllTiles();
    /// Due after the tiles of the patches were edited in place.
    void refreshAllTileUvs();
    /// Null when the tile has no such picture. `uvScaleBias` gets the biases of u and v, then the scale.
    CCountedPtr<ITexture> getTileTexture(uint16 tileId, CTile::TBitmap kind, CVector &uvScaleBias);
    CPatchRdrPass *getTileRenderPass(uint16 tileId, bool additive);
    void getTileUvScaleBiasRot(uint16 tileId, CTile::TBitmap kind, CVector &uvScaleBias, uint8 &rotAlpha);

    /// The callbacks are borrowed.
    void addTileCallback(ITileCallback *cb);
    void removeTileCallback(ITileCallback *cb);
    bool isTileCallback(const ITileCallback *cb) const;

    // Static light. A change shows as the light maps and far images are computed again.

    /// Lumel 0 stands for `ambient`, and 255 for `diffuse` times `multiply`.
    void buildStaticLightTable(CRGBA diffuse, CRGBA ambient, float multiply);
    /// 128 is full light.
    CRGBA getStaticLight(uint32 lumel) const { return _StaticLightTable[lumel]; }
    /// Shades the tiles from their slope and that direction, in place of their lumels.
    void setLightingSwitch(bool on) { _LightingSwitch = on; }
    bool getLightingSwitch() const { return _LightingSwitch; }
    void setSwitchLightDirection(const CVector &direction) { _SwitchLightDirection = direction.normalized(); }
    const CVector &getSwitchLightDirection() const { return _SwitchLightDirection; }
    /// How many times a second everything is lit again; by default never.
    void setUpdateLightingFrequency(float rate);
    /// Lights as much as the time since the last call has earned.
    void updateLighting(double time);
    void updateLightingAll();

    // Dynamic light

    /// Replaces the lights of the last call.
    void computeDynamicLighting(std::span<CPointLight *const> lights);
    /// Lets the lights of the last call go, as a call with none would: the next render draws no light of theirs, and
    /// the light maps that only they kept are freed.
    void clearDynamicLighting();
    /// No light reaches further. At least a metre.
    void setDynamicLightingMaxAttEnd(float distance);
    float getDynamicLightingMaxAttEnd() const { return _DLMMaxAttenuationEnd; }
    void setDLMVegetableColor(CRGBA color) { _DLMVegetableColor = color; }
    CRGBA getDLMVegetableColor() const { return _DLMVegetableColor; }
    /// In bytes.
    uint32 getDynamicLightingMemoryLoad() const;

    // Vegetation. It needs a driver with vertex programs. See CVegetableManager for the settings.

    void enableVegetable(bool on);
    bool isVegetableActive() const { return _VegetableEnabled && _VegetableDriverOk; }
    void loadVegetableTexture(const std::string &fileName);
    void setVegetableParams(CRGBA ambient, CRGBA diffuse, const CVector &lightDirection);
    void setVegetableWind(const CVector &direction, float frequency, float power, float bendMin);
    void setVegetableTime(double time);
    void setVegetableUpdateLightingTime(double time);
    void setVegetableUpdateLightingFrequency(float frequency);
    void setVegetableDensity(float density);
    float getVegetableDensity() const;
    uint32 getNumVegetableFaceRendered() const;
    void createVegetableBlendLayersModels(CScene *scene);
    const CTileVegetableDesc &getTileVegetableDesc(uint16 tileId) const { return TileBank.vegetableDescOfTile(tileId); }

    // For the zones, patches and faces

    /// Faces carry nothing for drawing until this is first called, which spares the baking programs that work.
    void requireRenderData();
    bool hasRenderData() const { return _HasRenderData; }

    /// Publishes the settings in CLandscapeGlobals and locks the vertex buffers.
    void prepareGlobalsAndLock(const CVector &refineCenter);
    /// Locks nest; `force` undoes them all.
    void lockBuffers();
    void unlockBuffers(bool force = false);
    bool isLocked() const { return _BufferLockCount > 0; }
    /// Has the next frame write every vertex again.
    void requestRefill() { _MustRefillBuffers = true; }
    CLandscapeVBAllocator &getVBAllocator(TLandscapeLayer layer) { return _VBAllocators[size_t(layer)]; }

    CFaceVectorPool &getFaceVectorPool() { return _FaceVectorPool; }
    /// A queued block has no face vectors until the flush.
    void queueForRebuild(CTessBlock &block) { block.queueForRebuild(_TessBlockModificationRoot, _FaceVectorPool); }
    void flushTessBlockModifications();

    void appendToShadowReceiver(CTessFace *face);
    void removeFromShadowReceiver(CTessFace *face);
    /// Gives the tile its identifier, and tells the callbacks.
    void announceTile(const CPatch &patch, CTileMaterial &material);
    void withdrawTile(const CTileMaterial &material) const;

    /// Stores a light map in a near texture, and returns its identifier.
    uint32 getTileLightMap(const TNearLightMap &lightMap, CPatchRdrPass *&lightmapRdrPass);
    /// The biases of u and v, then the scale, of its first tile.
    static CVector getTileLightMapUvInfo(uint32 lightmapId);
    void refillTileLightMap(uint32 lightmapId, const TNearLightMap &lightMap);
    void releaseTileLightMap(uint32 lightmapId);
    void linkPatchToNearUL(CPatch *patch);
    void unlinkPatchFromNearUL(CPatch *patch);

    /// Finds room for the image of a patch in a far texture. Never null.
    CPatchRdrPass *getFarRenderPass(const CPatch *patch, uint32 farIndex, CFarMapping &mapping);
    void freeFarRenderPass(const CPatch *patch, CPatchRdrPass *pass, uint32 farIndex);

    std::unique_ptr<CPatchDLMContext> createDLMContext(CPatch &patch);
    CVegetableManager &getVegetableManager() { return *_VegetableManager; }
    CTessList<CLandscapeVegetableBlock> &getVegetableBlocks() { return _VegetableBlocks; }

    /// A new face waits for the next `refine` to test it. It has its render part once the landscape has render data.
    /// In line, so that the stores that make the face meet those of its maker: a split makes two.
    CTessFace *newTessFace()
    {
        CTessFace *const face = _TessFaceAllocator.allocate();
        if (_RefinesStepwise || _HasRenderData)
            addRenderPart(*face);
        if (_RefinesStepwise)
            face->Render->linkBefore(_NewFaces);
        return face;
    }
    /// Ignores null.
    void deleteTessFace(CTessFace *face);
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
    /// Of all seven kinds.
    sint32 countAllocatedElements() const;

    CTessFacePriorityList &getSplitPriorityList() { return _SplitPriorityList; }
    CTessFacePriorityList &getMergePriorityList() { return _MergePriorityList; }

private:
    struct CPatchIdentEx : CPatchIdent
    {
        CPatch *Patch = nullptr;
    };

    struct CTileInfo
    {
        CPatchRdrPass *DiffuseRdrPass = nullptr;
        /// Null without an additive picture.
        CPatchRdrPass *AdditiveRdrPass = nullptr;
        uint8 RotAlpha = 0;
    };

    /// In driver memory.
    static constexpr uint32 MaxUnlitVegetableVertices = 50000;
    static constexpr uint32 MaxLightedVegetableVertices = 5000;

    template <class Action>
    void forEachPatch(Action action)
    {
        for (const auto &[zoneId, zone] : _Zones)
            for (CPatch &patch : zone->Patchs)
                std::invoke(action, patch);
    }

    void discardZones();
    /// Gives the face and all below it their render parts, where they have none.
    void addRenderParts(CTessFace &face);
    void addRenderPart(CTessFace &face)
    {
        face.Render = _TessFaceRenderAllocator.allocate();
        face.Render->Face = &face;
    }
    void averageZones(std::vector<const CTessFace *> *leaves);
    void addToPatchGrid(CZone &zone);
    /// What addZone does once `zone` is built in the landscape's storage.
    void settleAddedZone(CZone &zone);
    void removeFromPatchGrid(const CZone &zone);
    void appendBadBinds(const CZone &zone, std::vector<CPatchIdent> &errors) const;
    /// Null when there is no such patch.
    const CPatch *findPatch(const CPatchIdent &patchId) const;
    void publishRefineSettings(const CVector &refineCenter) const;

    /// Does nothing to a tile that is loaded.
    const CTileInfo &loadTile(uint16 tileId);
    void releaseTile(uint16 tileId);
    /// Null when there is no such tile or picture.
    ITexture *findTileTexture(const CTile *tile, CTile::TBitmap kind);
    CPatchRdrPass *acquireTileRdrPass(ITexture *diffuse, ITexture *alpha);

    CTextureNear &getTextureOfLightMap(uint32 lightmapId) const;
    CTextureDLM &getDLMTexture();
    void updateLightingTextureFar(float ratio);
    void updateLightingTextureNear(float ratio);
    void updateVegetation(const CVector &viewCenter);
    void regrowVegetation();

    void initMaterials();
    void resetRenderPasses();
    void preRenderZones(TClipPlanes pyramid);
    void refillLostBuffers();
    void activateLayer(IDriver &driver, TLandscapeLayer layer, uint32 vpId);
    void renderTiles(IDriver &driver, bool doTileAddPass);
    void renderTilePictures(IDriver &driver, TTilePass pass);
    void renderTileLightMaps(IDriver &driver);
    void renderFars(IDriver &driver);
    void renderFarLayer(IDriver &driver, TLandscapeLayer layer);
    void renderVegetation(IDriver &driver, const CVector &viewCenter, const CVector &frontVector, TClipPlanes pyramid);

    // The allocators come first, because all that follows gives elements back to them. Only the thread that changes
    // the landscape takes from them or gives back, one at a time as the class says, so they hold no lock for it; other
    // threads only prepare their blocks (prepareTessellationBlock).
    static constexpr KVMISC::ETakers OneAtATime = KVMISC::ETakers::OneAtATime;
    /// Blocks of 32768 faces of 128 bytes fill two huge pages; blocks of 16000 such faces would stay below one huge
    /// page and go to small pages, a page fault for every 32 faces.
    KVMISC::CBlockMemory<CTessFace> _TessFaceAllocator{32768, OneAtATime};
    KVMISC::CBlockMemory<CTessFaceRender> _TessFaceRenderAllocator{16000, OneAtATime};
    KVMISC::CBlockMemory<CTessVertex> _TessVertexAllocator{16000, OneAtATime};
    KVMISC::CBlockMemory<CTessFarVertex> _TessFarVertexAllocator{8000, OneAtATime};
    KVMISC::CBlockMemory<CTessNearVertex> _TessNearVertexAllocator{8000, OneAtATime};
    KVMISC::CBlockMemory<CTileMaterial> _TileMaterialAllocator{8000, OneAtATime};
    KVMISC::CBlockMemory<CTileFace> _TileFaceAllocator{8000, OneAtATime};
    CFaceVectorPool _FaceVectorPool;
    CTessBlock _TessBlockModificationRoot;

    std::map<uint16, CZone> _ZoneStorage;
    /// The zones enter and leave this map themselves, as they are compiled and released.
    TZoneMap _Zones;
    uint32 _ZoneChanges = 0;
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
    /// Numbers the walks of averageTesselationVertices, from 1.
    uint64 _AveragingWalks = 0;

    bool _HasRenderData = false;
    bool _RefinesStepwise = false;
    CWeakRefPtr<IDriver> _Driver;
    bool _VertexProgramOn = false;
    std::array<CLandscapeVBAllocator, LandscapeLayers.size()> _VBAllocators{
        {{TLandscapeLayer::Far0, "LandscapeFar0VB"},
         {TLandscapeLayer::Far1, "LandscapeFar1VB"},
         {TLandscapeLayer::Tile, "LandscapeTileVB"}}};
    sint32 _BufferLockCount = 0;
    bool _MustRefillBuffers = false;
    bool _VPThresholdChanged = false;
    CVector _PZBModelPosition;
    uint32 _RenderCount = 0;
    CMaterial _TileMaterial;
    CMaterial _FarMaterial;
    CPassTriArray _PassTriArray;
    std::unique_ptr<CShadowPolyReceiver> _ShadowReceiver;

    std::map<uint16, CTileInfo> _TileInfos;
    /// By path. They are kept for good.
    std::map<std::string, CCountedPtr<ITexture>> _TileTextures;
    std::vector<ITileCallback *> _TileCallbacks;

    // The passes never move, for tiles and patches point at them.
    std::list<CPatchRdrPass> _TileRenderPasses;
    std::deque<CPatchRdrPass> _TextureNears;
    std::deque<CPatchRdrPass> _FarRenderPasses;
    CCountedPtr<CTextureUsageCategory> _TileMemoryCategory = new CTextureUsageCategory("LANDSCAPE TILES");
    CCountedPtr<CTextureUsageCategory> _NearMemoryCategory = new CTextureUsageCategory("LANDSCAPE LIGHTMAP NEAR");
    CCountedPtr<CTextureUsageCategory> _FarMemoryCategory = new CTextureUsageCategory("LANDSCAPE FAR");

    std::array<CRGBA, 256> _StaticLightTable;
    bool _LightingSwitch = false;
    CVector _SwitchLightDirection{0, 0, -1};

    // "UL" is the update of the lighting. Images and light maps are lit whole, so a budget can go into debt.
    float _ULRate = 0;
    std::optional<double> _ULLastTime;
    sint32 _ULTotalFarPixels = 0;
    float _ULFarPixelBudget = 0;
    size_t _ULFarTextureCursor = 0;
    sint32 _ULTotalNearTexels = 0;
    float _ULNearTexelBudget = 0;
    CPatch *_ULNearPatchCursor = nullptr;
    uint32 _ULNearBlockCursor = 0;

    /// Made when first needed.
    CCountedPtr<CTextureDLM> _DLMTexture;
    CTessList<CPatchDLMContext> _DLMContexts;
    float _DLMMaxAttenuationEnd = 30;
    CRGBA _DLMVegetableColor{180, 180, 180};

    std::unique_ptr<CVegetableManager> _VegetableManager;
    CTessList<CLandscapeVegetableBlock> _VegetableBlocks;
    bool _VegetableEnabled = false;
    bool _VegetableDriverOk = false;
};

} // namespace KV3D
