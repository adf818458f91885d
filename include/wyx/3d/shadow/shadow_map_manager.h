#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/shadow/shadow_projector.h"
#include "wyx/3d/shadow/shadow_texture_pool.h"
#include "wyx/3d/shadow/shadow_work_area.h"

#include <span>
#include <vector>

namespace KV3D
{

class CScene;
class CShadowMap;
class CTransform;

/// Gives moving models soft shadows. In each frame the clip traversal names the casters and has the maps to refresh
/// chosen; the render traversal has those generated after the opaque models, and all projected after the landscapes.
class CShadowMapManager
{
public:
    CShadowMapManager();
    CShadowMapManager(const CShadowMapManager &) = delete;
    CShadowMapManager &operator=(const CShadowMapManager &) = delete;
    ~CShadowMapManager();

    void setReceiverGridSize(uint32 cellCount, float cellSize) { _ShadowReceiverGrid.create(cellCount, cellSize); }
    void setPolygonSmoothing(bool on) { _PolygonSmoothing = on; }
    bool getPolygonSmoothing() const { return _PolygonSmoothing; }

    /// Both last until clearFrameLists.
    void addVisibleCaster(CTransform *caster) { _ShadowCasters.push_back(caster); }
    void addReceiver(CTransform *receiver);

    /// The few maps that are oldest for their distance to the camera. While the scene filters skeletons out, none,
    /// and no shadow is drawn in the frame.
    void chooseMapsToGenerate(CScene *scene);
    void generateShadowMaps(CScene *scene);
    void renderProject(CScene *scene);

    void clearFrameLists();
    void clearGenerateList();

    /// What casters draw themselves into their maps with.
    CMaterial &getCasterMaterial() { return _CasterMaterial; }

    ITexture *allocateTexture(uint32 size) { return _Textures.allocateTexture(size); }
    void releaseTexture(ITexture *texture) { _Textures.releaseTexture(texture); }

private:
    struct CCandidate
    {
        CTransform *Caster;
        float Priority;
    };

    void generatePass(CScene &scene, std::span<CTransform *const> casters);
    void projectShadow(CScene &scene, CTransform &caster, CShadowMap &map);

    std::vector<CTransform *> _ShadowCasters;
    std::vector<CTransform *> _GenerateShadowCasters;
    std::vector<CCandidate> _Candidates;
    CQuadGrid<CTransform *> _ShadowReceiverGrid;
    bool _PolygonSmoothing = true;

    CShadowTexturePool _Textures;
    CShadowWorkArea _WorkArea;
    CMaterial _CasterMaterial;
    CMaterial _ReceiveMaterial;
    CCountedPtr<ITexture> _DepthFadeTexture;
    CShadowProjector _Projector;
};

} // namespace KV3D
