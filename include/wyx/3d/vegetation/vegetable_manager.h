#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/vegetation/vegetable_clip_block.h"
#include "wyx/3d/vegetation/vegetable_shape.h"
#include "wyx/3d/vegetation/vegetable_vb_allocator.h"
#include "wyx/3d/vegetation/vegetable_wind.h"
#include "wyx/misc/container/block_memory.h"

#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CScene;
class CVegetableBlendLayerModel;
class CVertexProgramVeget;

/// Holds and draws the grass and small plants of a landscape. An instance is written once, in world space, into large
/// shared vertex buffers; the wind is the vertex program's work.
///
/// Clip blocks hold sort blocks, which hold groups, which hold instances. Delete them from the inside out, and all of
/// them before the manager. Adding instances and refreshing their lighting need a driver and locked buffers; drawing
/// needs them unlocked. One thread uses a manager.
class CVegetableManager
{
public:
    /// The two maxima count vertices in driver memory; what exceeds them is drawn from system memory. Transparent
    /// plants are spread over `nbBlendLayers` slices of distance, up to `blendLayerDistMax` metres.
    CVegetableManager(uint32 maxVertexVbHardUnlit, uint32 maxVertexVbHardLighted, uint32 nbBlendLayers = 20,
                      float blendLayerDistMax = 60);
    CVegetableManager(const CVegetableManager &) = delete;
    ~CVegetableManager();

    /// Once, before the first frame.
    void createVegetableBlendLayersModels(CScene *scene);
    void updateDriver(IDriver *driver);
    void lockBuffers();
    void unlockBuffers();

    // Blocks and groups. Deleting null does nothing.

    CVegetableClipBlock *createClipBlock();
    void deleteClipBlock(CVegetableClipBlock *clipBlock);
    CVegetableSortBlock *createSortBlock(CVegetableClipBlock *clipBlock, const CVector &center, float radius);
    void deleteSortBlock(CVegetableSortBlock *sortBlock);
    CVegetableInstanceGroup *createIg(CVegetableSortBlock *sortBlock);
    void deleteIg(CVegetableInstanceGroup *ig);

    // Instances: count them all into a reserve, compile that into a new group, then add exactly those.

    /// Loaded once, and kept as long as the manager. Warns and gives null when it cannot be read.
    const CVegetableShape *getVegetableShape(const std::string &shapeName);

    void reserveIgAddInstances(CVegetableInstanceGroupReserve &reserve, const CVegetableShape *shape,
                               TVegetableWater waterState, uint32 numInstances) const;
    void reserveIgCompile(CVegetableInstanceGroup *ig, const CVegetableInstanceGroupReserve &reserve) const;
    /// The shape must outlive the group. `bendPhase` is in cycles of the wind; `blendDistMax` is where a transparent
    /// plant has faded out.
    void addInstance(CVegetableInstanceGroup *ig, const CVegetableShape *shape, const CMatrix &mat,
                     const KVMISC::CColorF &ambientColor, const KVMISC::CColorF &diffuseColor, float bendFactor,
                     float bendPhase, float bendFreqFactor, float blendDistMax, TVegetableWater waterState,
                     CVegetableUV8 dlmUV);

    /// From 0 to 1: thins out what is generated from now on.
    void setGlobalDensity(float density);
    float getGlobalDensity() const { return _GlobalDensity; }

    // Lighting

    /// Existing instances follow only as they are refreshed.
    void updateLighting(CRGBA ambient, CRGBA diffuse, const CVector &lightDirection);
    /// In seconds.
    void setUpdateLightingTime(double time) { _ULTime = time; }
    /// How many times a second every lighted instance is refreshed; by default never.
    void setUpdateLightingFrequency(float freq);
    /// Refreshes as many instances as the time since the last call has earned.
    void updateLighting();
    void updateLightingAll();

    // Drawing

    /// The one texture that all plants share.
    void loadTexture(const std::string &textureFileName);
    void setWind(const CVector &windDir, float windFreq, float windPower, float windBendMin);
    /// The wind's clock, in seconds.
    void setTime(double time) { _Time = time; }
    double getTime() const { return _Time; }

    /// Draws the opaque plants, and hands the transparent ones to the blend layers, which the scene draws later. The
    /// planes face outward. `textureDLM`, the dynamic light map, may be null.
    void render(const CVector &viewCenter, const CVector &frontVector, std::span<const CPlane> pyramid,
                ITexture *textureDLM, IDriver *driver);

    void resetNumVegetableFaceRendered() { _NumVegetableFaceRendered = 0; }
    uint32 getNumVegetableFaceRendered() const { return _NumVegetableFaceRendered; }

private:
    friend class CVegetableBlendLayerModel;

    using TAllocators = std::array<CVegetableVBAllocator, CVegetableVBAllocator::VBTypeCount>;
    using TLayers = std::vector<CWeakRefPtr<CVegetableBlendLayerModel>>;
    using TSortBlocks = std::vector<CVegetableSortBlock *>;

    struct CBending
    {
        float Factor;
        float Phase;
        float Frequency;
        float BlendDistMax;
    };

    static bool doubleSidedRdrPass(uint32 rdrPass);
    CVegetableVBAllocator &getVBAllocatorForRdrPassAndVBHardMode(uint32 rdrPass, bool vbHardMode);
    template <class Action>
    void forEachAllocator(Action action);
    template <class Action>
    void forEachLayer(Action action)
    {
        for (const TLayers *layers : {&_ZSortModelLayers, &_ZSortModelLayersUW})
            for (CVegetableBlendLayerModel *layer : *layers)
                if (layer)
                    action(*layer);
    }
    void initVertexProgram(uint32 rdrPass, bool fog);

    void allocateInstance(CVegetableInstanceGroup &ig, uint32 rdrPass, const CVegetableShape &shape);
    void leaveHardMode(CVegetableInstanceGroup &ig, uint32 rdrPass);
    void swapIgRdrPassHardMode(CVegetableInstanceGroup &ig, uint32 rdrPass);
    void writeGeometry(CVegetableInstanceGroup &ig, uint32 rdrPass, const CVegetableLightedInstance &instance,
                       const CMatrix &mat, const CBending &bending);
    void addSortedTriangles(CVegetableInstanceGroup &ig, const CVegetableShape &shape, const CMatrix &mat,
                            TVegetableWater waterState) const;

    /// Also flushes the vertices.
    void writeColors(const CVegetableInstanceGroup &ig, uint32 rdrPass, const CVegetableLightedInstance &instance);
    void enrolLightedInstance(CVegetableInstanceGroup &ig, uint32 rdrPass, const CVegetableLightedInstance &instance);
    void withdrawFromLighting(CVegetableInstanceGroup &ig);
    void doUpdateLighting();
    /// True when the current group is finished.
    bool updateLightingIGPart();
    /// Returns the number of vertices.
    uint32 updateInstanceLighting(const CVegetableInstanceGroup &ig, uint32 rdrPass, uint32 instanceId);

    /// Returns whether fog is in use.
    bool beginRenderState(IDriver &driver);
    void exitRenderState(IDriver &driver);
    void activateProgram(IDriver &driver, uint32 rdrPass, bool fog);
    void setupVertexProgramConstants(IDriver &driver, bool fogEnabled);
    void setupTextureStages(ITexture *textureDLM);
    void setupBlending(bool sorted);
    void renderOpaquePasses(const TSortBlocks &visible, IDriver &driver, bool fog);
    static void drawOpaquePass(const TSortBlocks &visible, IDriver &driver, uint32 rdrPass, bool hard);
    void placeBlendLayers(const CVector &frontVector);
    void fillBlendLayers(TSortBlocks visible, const CVector &front);
    void renderSortBlocks(const TSortBlocks &blocks, IDriver *driver);

    KVMISC::CBlockMemory<CVegetableClipBlock> _ClipBlockMemory{16};
    KVMISC::CBlockMemory<CVegetableSortBlock> _SortBlockMemory{64};
    KVMISC::CBlockMemory<CVegetableInstanceGroup> _InstanceGroupMemory{128};
    /// Only the clip blocks that hold a group.
    CTessList<CVegetableClipBlock> _ActiveClipBlocks;
    std::map<std::string, CVegetableShape> _Shapes;
    TAllocators _VBHardAllocator;
    TAllocators _VBSoftAllocator;
    float _GlobalDensity = 1;

    CVector _DirectionalLight = CVector(0, 1, -1).normalized();
    CRGBA _GlobalAmbient{64, 64, 64};
    CRGBA _GlobalDiffuse{150, 150, 150};

    float _ULFrequency = 0;
    /// The refresh's budget. Instances are refreshed whole, so it can go into debt.
    double _ULNVerticesToUpdate = 0;
    uint32 _ULNTotalVertices = 0;
    CVegetableInstanceGroup *_ULRootIg = nullptr;
    uint32 _ULCurrentIgRdrPass = 0;
    uint32 _ULCurrentIgInstance = 0;
    double _ULTime = 0;
    double _ULPrecTime = 0;
    bool _ULPrecTimeInit = false;

    CWeakRefPtr<IDriver> _LastDriver;
    /// Without and with fog.
    std::array<std::array<CCountedPtr<CVertexProgramVeget>, 2>, KV3D_VEGETABLE_NRDRPASS> _VertexProgram;
    CVertexProgramVeget *_ActiveVertexProgram = nullptr;
    CMaterial _VegetableMaterial;
    CVegetableWind _Wind;
    double _Time = 0;
    CVector _ViewCenter;
    bool _BkupFog = false;
    uint32 _NumVegetableFaceRendered = 0;

    float _ZSortLayerDistMax;
    /// Above and under the water.
    TLayers _ZSortModelLayers;
    TLayers _ZSortModelLayersUW;
};

} // namespace KV3D
