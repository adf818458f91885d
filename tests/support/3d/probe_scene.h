#pragma once

#include "support/3d/recording_driver.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace KVTEST
{

/// A ball of radius 1 that draws nothing, and tells when it is asked to.
class CProbeShape : public KV3D::IShape
{
public:
    KVMISC_CLASS_NAME(CProbeShape)

    std::function<void(KV3D::CTransformShape &)> OnRender;
    float NumTriangles = 100;

    void serial(KVMISC::IStream &stream) override { stream.serial(NumTriangles); }
    void flushTextures(KV3D::IDriver &, uint32) override {}
    float getNumTriangles(float) override { return NumTriangles; }
    void getAxisBox(KVMISC::CAxisBox &box) const override { box.setFromMinMax({-1, -1, -1}, {1, 1, 1}); }

    bool clip(const std::vector<KVMISC::CPlane> &pyramid, const KVMISC::CMatrix &world) override
    {
        return std::ranges::none_of(pyramid, [&](const auto &plane) { return plane.distance(world.getPos()) > 1; });
    }

    void render(KV3D::IDriver *, KV3D::CTransformShape *instance, bool) override
    {
        if (OnRender)
            OnRender(*instance);
    }
};

/// A scene that is ready to render. Its camera stands at the origin and sees a right angle, 100 deep, along +y.
class CProbeScene
{
public:
    using TModels = std::vector<KV3D::CTransformShape *>;

    CRecordingDriver Driver;
    KV3D::CShapeBank Bank;
    KV3D::CScene Scene;
    KV3D::CCamera *Camera = nullptr;
    KVMISC::CCountedPtr<CProbeShape> Probe = new CProbeShape;
    /// The probes of the last frame, in the order in which they were drawn.
    TModels Drawn;

    CProbeScene()
    {
        KV3D::CScene::registerDefaultModels();
        Scene.setDriver(&Driver);
        Scene.setShapeBank(&Bank);
        Scene.createDefaultRoots();
        Scene.createQuadGridClipManager();
        Camera = Scene.createModel<KV3D::CCamera>(KV3D::CameraId);
        Camera->setFrustum(0.2f, 0.2f, 0.1f, 100);
        Scene.setCam(Camera);
        Probe->OnRender = [this](KV3D::CTransformShape &instance) { Drawn.push_back(&instance); };
    }

    KV3D::CTransformShape *addProbe(const KVMISC::CVector &position)
    {
        KV3D::CTransformShape *instance = Probe->createInstance(Scene);
        instance->setPos(position);
        return instance;
    }

    const TModels &renderFrames(int count = 1)
    {
        while (count-- > 0)
        {
            Drawn.clear();
            Scene.render();
        }
        return Drawn;
    }
};

} // namespace KVTEST
