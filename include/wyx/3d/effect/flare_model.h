#pragma once

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"

#include <array>
#include <optional>

namespace KV3D
{

class CFlareShape;
class CMesh;
class IOcclusionQueryObject;

/// An instance of a CFlareShape. Its brightness follows how much of it the driver's occlusion queries find visible.
/// Results are read two frames after the question, so a flare that comes into view shows from its third frame.
class CFlareModel : public CTransformShape
{
public:
    CFlareModel();
    CFlareModel(const CFlareModel &) = delete;
    CFlareModel &operator=(const CFlareModel &) = delete;
    ~CFlareModel() override;

    static void registerToScene();

    bool isFlare() const override { return true; }
    void traverseRender() override;

    /// From 0 to 1.
    float getIntensity(uint32 context) const { return _Views.at(context).Intensity; }
    /// Forgets the queries without freeing them.
    void resetOcclusionQueries();

    /// The scene runs the point tests between these two, once the depth buffer is complete. They write no colour:
    /// `updateOcclusionQueryBegin` gives the colour mask that the view was drawn with, for the end to put back.
    static std::array<bool, 4> updateOcclusionQueryBegin(IDriver *drv);
    void updateOcclusionQuery(IDriver *drv);
    static void updateOcclusionQueryEnd(IDriver *drv, const std::array<bool, 4> &colorMask);

    void occlusionTest(CMesh &mesh, IDriver &drv);
    /// For debugging: draws the test mesh with the material last applied.
    void renderOcclusionTestMesh(IDriver &drv);

private:
    /// The questions of one frame.
    struct CQueries
    {
        IOcclusionQueryObject *Occlusion = nullptr;
        /// The samples of the test mesh when nothing hides it.
        IOcclusionQueryObject *Draw = nullptr;
    };

    /// The history in one flare context.
    struct CView
    {
        float Intensity = 0;
        CQueries Newest;
        CQueries Oldest;
        /// The driver's frames in which the flare has been rendered without a break.
        sint64 IntervalBegin = -2;
        sint64 IntervalEnd = -2;
        uint64 FramesWaiting = 1;
        /// The scene's time when the flare was last rendered in this context. The views of one frame all follow the
        /// frame's step, though the scene hands it out to the first alone.
        std::optional<double> LastRenderTime;
    };

    CFlareShape &getFlareShape() const;
    /// Null when the scene's context is out of range.
    CView *getCurrentView();
    CMesh *getTestMesh() const;

    void updateIntensity(CView &view, IDriver &drv);
    std::optional<float> exchangeQueries(CView &view, IDriver &drv, sint64 frame);
    void setupOcclusionMeshMatrix(IDriver &drv, const CScene &scene) const;

    std::array<CView, MaxNumFlareContexts> _Views;
    /// The driver that made the queries.
    CWeakRefPtr<IDriver> _LastDrv;
};

} // namespace KV3D
