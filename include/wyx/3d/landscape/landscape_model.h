#pragma once

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/scene/transform.h"

#include <vector>

namespace KV3D
{

/// Puts a landscape in a scene, in the open air. The zones are in world space, whatever the model's own place.
class CLandscapeModel : public CTransform
{
public:
    CLandscape Landscape;

    CLandscapeModel();

    static void registerToScene();

    CLandscape &getLandscape() { return Landscape; }

    void setAdditivePassEnabled(bool on) { _AdditivePassEnabled = on; }
    bool getAdditivePassEnabled() const { return _AdditivePassEnabled; }
    /// Whether the landscape is refined around the camera, or around the user's centre.
    void setRefineCenterAuto(bool on) { _RefineCenterAuto = on; }
    bool getRefineCenterAuto() const { return _RefineCenterAuto; }
    void setRefineCenterUser(const CVector &center) { _RefineCenter = center; }
    const CVector &getRefineCenterUser() const { return _RefineCenter; }

    /// All of the landscape's frame. The render traversal calls it after the other opaque models.
    void clipAndRenderLandscape();

    void initModel() override;
    void traverseHrc() override;
    void traverseClip() override;
    void traverseRender() override;

    void getReceiverAxisBox(KVMISC::CAxisBox &box) override;
    void receiveShadowMap(CShadowMap *map, const CVector &casterPos, CMaterial &material) override;
    const CMatrix &getReceiverRenderWorldMatrix() const override { return _RenderWorldMatrix; }

private:
    void updateLandscapeLighting(CScene &scene);

    bool _AdditivePassEnabled = false;
    bool _RefineCenterAuto = true;
    CVector _RefineCenter;
    /// That of the portals through which the landscape is seen, or the whole frustum if there are several ways.
    std::vector<CPlane> _ClipPyramid;
    bool _ClipPyramidIsFull = false;
    /// Vertices are drawn relative to the camera, to keep their precision far from the origin.
    CMatrix _RenderWorldMatrix;
};

} // namespace KV3D
