#pragma once

#include "wyx/3d/scene/shape.h"
#include "wyx/3d/scene/transform.h"

namespace KV3D
{

class CLevelDetailCurve;

/// A model that shows one instance of a shape, and leaves clipping, drawing and counting to it.
class CTransformShape : public CTransform
{
public:
    /// Without one the model is never visible.
    CCountedPtr<IShape> Shape;

    CTransformShape();

    static void registerToScene();

    /// How far from the camera the model is shown; IShape::NoDistMax for no limit.
    void setDistMax(float distMax);
    float getDistMax() const { return _DistMax; }

    /// The polygon budget of this frame, from which a shape chooses its level of detail.
    void setNumTrianglesAfterLoadBalancing(float count) { _NumTrianglesAfterLoadBalancing = count; }
    float getNumTrianglesAfterLoadBalancing() const { return _NumTrianglesAfterLoadBalancing; }

    /// Gives the driver the model's lights. Shapes call it before they draw.
    void changeLightSetup(CRenderTrav *renderTrav);
    /// For a skeleton, whose skins take its lights. The contribution is borrowed and may be null.
    void setupCurrentLightContribution(const CLightContribution *contribution, bool useLocalAttenuation);

    virtual uint32 getNumMaterials() const { return 0; }
    virtual const CMaterial *getMaterial(uint32 /*index*/) const { return nullptr; }
    virtual CMaterial *getMaterial(uint32 /*index*/) { return nullptr; }
    virtual float getNumTriangles(float distance);
    /// Null but for progressive meshes.
    virtual const CLevelDetailCurve *getSkinLevelDetail() const { return nullptr; }

    /// For trails, which run only between `start` and `stop`.
    virtual bool canStartStop() const { return false; }
    virtual void start() {}
    virtual void stop() {}
    virtual bool isStarted() const { return false; }

    bool clip() override;
    void traverseLoadBalancing() override;
    void traverseRender() override;
    void profileRender() override;
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    void getLightingCenterInWorld(CVector &center, float &radius) const override;
    void unlinkFromQuadCluster() override { _QuadClusterListNode.unlink(); }

protected:
    /// Selects what `changeLightSetup` sends: the model's lights, its skeleton's, or none.
    void selectLightContribution();

private:
    friend class CQuadGridClipCluster;

    void askForFaces();
    void takeGrantedFaces();

    float _NumTrianglesAfterLoadBalancing = 100;
    const CLightContribution *_CurrentLightContribution = nullptr;
    bool _CurrentUseLocalAttenuation = false;
    float _DistMax = IShape::NoDistMax;
    CFastPtrListNode _QuadClusterListNode;
    float _FaceCount = 0;
};

} // namespace KV3D
