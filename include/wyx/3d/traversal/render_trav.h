#pragma once

#include "wyx/3d/container/fast_ptr_list.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/view_rect.h"
#include "wyx/3d/light/light_contribution.h"
#include "wyx/3d/light/vertex_program_lighted.h"
#include "wyx/3d/traversal/camera_traversal.h"
#include "wyx/3d/traversal/model_list.h"
#include "wyx/3d/traversal/ordering_table.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

class CLandscapeModel;
class CMaterial;
class CMeshBlockManager;
class CShadowMapManager;
class CVertexStreamManager;
class CWaterModel;
class CWaterVertexBuffer;
class IDriver;

/// The bits that select the parts of a frame.
enum TRenderPart : uint32
{
    RenderOpaque = 1,
    RenderTransparent = 2,
    RenderFlare = 4,
    RenderAll = RenderOpaque | RenderTransparent | RenderFlare
};

/// Draws the visible models, the opaque ones from near to far and then the transparent ones from far to near, and
/// keeps the driver's lights in step with the model being drawn.
class CRenderTrav : public CCameraTraversal
{
public:
    /// While off, the driver's lights are left alone.
    bool LightingSystemEnabled = false;
    CRGBA GlobalAmbient{50, 50, 50};
    CRGBA SunAmbient = CRGBA::Black;
    CRGBA SunDiffuse = CRGBA::White;
    CRGBA SunSpecular = CRGBA::White;

    explicit CRenderTrav(CScene &scene);
    ~CRenderTrav();

    /// `parts` holds TRenderPart bits. `newRender` is set for the first call of a frame.
    void traverse(uint32 parts, bool newRender);
    bool isCurrentPassOpaque() const { return _CurrentPassOpaque; }
    void setupDriverCamera();

    // Settings. The driver and the vertex streams are borrowed, and may be null.

    void setDriver(IDriver *driver) { _Driver = driver; }
    IDriver *getDriver() const { return _Driver; }
    void setViewport(const CViewRect &viewport) { _Viewport = viewport; }
    const CViewRect &getViewport() const { return _Viewport; }
    void setSunDirection(const CVector &direction) { _SunDirection = direction.normalized(); }
    const CVector &getSunDirection() const { return _SunDirection; }
    /// True draws the transparent layers 0, 1, 2; false 2, 1, 0.
    void setLayersRenderingOrder(bool forward) { _LayersRenderingOrder = forward; }
    bool getLayersRenderingOrder() const { return _LayersRenderingOrder; }
    /// Higher priorities count as `maxPriority`.
    void setupTransparencySorting(uint8 maxPriority, uint32 distanceEntries);

    void setMeshSkinManager(CVertexStreamManager *manager) { _MeshSkinManager = manager; }
    CVertexStreamManager *getMeshSkinManager() const { return _MeshSkinManager; }
    void setShadowMeshSkinManager(CVertexStreamManager *manager) { _ShadowMeshSkinManager = manager; }
    CVertexStreamManager *getShadowMeshSkinManager() const { return _ShadowMeshSkinManager; }

    CMeshBlockManager &getMeshBlockManager() const { return *_MeshBlockManager; }
    CShadowMapManager &getShadowMapManager() const { return *_ShadowMapManager; }

    // What the frame draws

    void clearRenderList() { _RenderList.clear(); }
    void reserveRenderList(uint32 modelCount) { _RenderList.reserveFor(modelCount); }
    void addRenderModel(CTransform *model);
    void removeRenderModel(const CTransform *model);

    /// Landscapes are drawn after the other opaque models.
    void addRenderLandscape(CLandscapeModel *model) { _LandscapeList.push_back(model); }
    /// Their vertices are written before the transparent pass. `node` belongs to the model.
    void addWaterModel(CWaterModel *model, CFastPtrListNode *node) { _WaterModels.insert(model, node); }
    void clearWaterModelList() { _WaterModels.clear(); }
    CWaterVertexBuffer &getWaterVertexBuffer() const { return *_WaterVertexBuffer; }

    // Fixed-function lighting: light 0 is the sun, the others are the model's point lights.

    /// Forgets what the driver was sent, and switches its lights off.
    void resetLightSetup();
    /// Sends only what differs from the last call. Null switches all lights off.
    void changeLightSetup(const CLightContribution *contribution, bool useLocalAttenuation);
    const CLight &getDriverLight(sint32 index) const;

    // Lighting in vertex programs. After changeLightSetup, call the first two once for the model and the third for
    // each of its materials.

    void prepareVPLightSetup();
    void beginVPLightSetup(CVertexProgramLighted *program, const CMatrix &inverseWorldMatrix);
    /// `excludeStrongest` leaves the strongest light out, for the caller to compute per pixel.
    void changeVPLightSetupMaterial(const CMaterial &material, bool excludeStrongest);
    /// The sun included.
    uint32 getNumVPLights() const { return _VPNumLights; }
    /// The sun or the first point light; -1 without lights.
    sint32 getStrongestLightIndex() const;
    /// Of the light last left out, times the material's colours.
    void getStrongestLightColors(CRGBA &diffuse, CRGBA &specular) const;

    /// Program text that reads the position in R5 and the normal in R6, spoils R0 to R4 and writes the colours.
    static std::string getLightVPFragmentWyxVP(uint32 numActivePointLights, uint32 constantStart, bool supportSpecular,
                                               bool normalize);

private:
    using TModelStep = void (CTransform::*)();
    using TVPColors = std::array<KVMISC::CColorF, MaxVPLight>;
    using TVPIndexes = std::array<uint32, MaxVPLight>;

    struct CSentPointLight
    {
        const CPointLight *Light = nullptr;
        uint8 Factor = 0;
        bool LocalAttenuation = false;

        bool operator==(const CSentPointLight &) const = default;
    };

    struct CSentMaterial
    {
        CRGBA Emissive;
        CRGBA Ambient;
        CRGBA Diffuse;
        CRGBA Specular;
        float Shininess = 0;

        bool operator==(const CSentMaterial &) const = default;
    };

    void initSkinManagers();
    void sortModels();
    void runOpaqueStep(TModelStep step);
    void runTransparentStep(TModelStep step, uint32 parts, bool forward);
    void renderOpaquePart();
    void renderLandscapes();
    void renderShadowsAndLandscapes();
    void fillWaterVertexBuffer();
    void renderTransparentPart(uint32 parts);

    void setupSunLight(const CLightContribution &contribution);
    uint32 setupPointLights(const CLightContribution &contribution, bool useLocalAttenuation);
    void enableDriverLights(uint32 count);

    void takeVPColors(TVPColors &colors, CRGBA (CLight::*getColor)() const, const TVPIndexes &constants);
    void loadVPLightPlaces(const CVertexProgramLighted &program, const CMatrix &inverseWorldMatrix);
    void loadVPColors(const TVPColors &colors, CRGBA materialColor, std::optional<float> shininess,
                      const TVPIndexes &constants, sint32 excluded, CRGBA &excludedColor);

    IDriver *_Driver = nullptr;
    CViewRect _Viewport;
    CVector _SunDirection = CVector(0, 0.5f, -0.5f).normalized();
    bool _LayersRenderingOrder = true;
    bool _CurrentPassOpaque = true;

    std::unique_ptr<CMeshBlockManager> _MeshBlockManager;
    std::unique_ptr<CShadowMapManager> _ShadowMapManager;
    std::unique_ptr<CWaterVertexBuffer> _WaterVertexBuffer;
    CVertexStreamManager *_MeshSkinManager = nullptr;
    CVertexStreamManager *_ShadowMeshSkinManager = nullptr;

    /// Null where a model has been deleted since.
    CModelList _RenderList;
    /// The tables still hold an earlier frame.
    bool _SortPending = false;
    COrderingTable<CTransform> _OpaqueTable;
    /// One for each priority.
    std::vector<CLayeredOrderingTable<CTransform>> _TransparentTables;
    std::vector<CLandscapeModel *> _LandscapeList;
    CFastPtrList<CWaterModel> _WaterModels;

    // What the driver holds.
    std::array<CLight, KV3D_MAX_LIGHT_CONTRIBUTION + 1> _DriverLights;
    uint32 _NumLightsEnabled = 0;
    const CLightContribution *_LastContribution = nullptr;
    bool _LastLocalAttenuation = false;
    uint8 _LastSunFactor = 0;
    CRGBA _LastLocalAmbient = CRGBA::Black;
    std::array<CSentPointLight, KV3D_MAX_LIGHT_CONTRIBUTION> _LastPointLights;

    CWeakRefPtr<CVertexProgramLighted> _VPCurrent;
    uint32 _VPNumLights = 0;
    KVMISC::CColorF _VPFinalAmbient;
    TVPColors _VPLightDiffuse;
    TVPColors _VPLightSpecular;
    CRGBA _StrongestLightDiffuse = CRGBA::Black;
    CRGBA _StrongestLightSpecular = CRGBA::Black;
    std::optional<CSentMaterial> _VPLastMaterial;
};

} // namespace KV3D
