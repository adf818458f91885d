/*
 * Decides for each view whether a flare is drawn and how strongly. Rendering skips opaque passes,
 * drivers without occlusion queries and flares outside the depth range. Otherwise it exchanges
 * queries, moves the view's intensity towards the measured visibility and paints if anything is
 * left. The queries belong to the driver in _LastDrv and are freed through it.
 */
#include "wyx/3d/effect/flare_model.h"

#include "flare_painter.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/occlusion_query.h"
#include "wyx/3d/effect/flare_shape.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

void CFlareModel::registerToScene()
{
    CScene::registerModel<CFlareModel>(FlareModelId, TransformShapeId);
}

CFlareModel::CFlareModel()
{
    // Transparent only, in step with traverseRender, which returns in the opaque pass.
    setTransparency(true);
    setOpacity(false);
    _RenderFilterType = FilterFlare;
}

CFlareModel::~CFlareModel()
{
    if (!_LastDrv)
        return;
    for (const CView &view : _Views)
        for (IOcclusionQueryObject *query :
             {view.Newest.Occlusion, view.Newest.Draw, view.Oldest.Occlusion, view.Oldest.Draw})
            if (query)
                _LastDrv->freeOcclusionQuery(query);
}

void CFlareModel::resetOcclusionQueries()
{
    for (CView &view : _Views)
        view.Newest = view.Oldest = {};
}

CFlareShape &CFlareModel::getFlareShape() const
{
    kvassert(Shape);
    return static_cast<CFlareShape &>(*Shape);
}

CFlareModel::CView *CFlareModel::getCurrentView()
{
    const uint32 context = getOwnerScene()->getFlareContext();
    return context < _Views.size() ? &_Views[context] : nullptr;
}

CMesh *CFlareModel::getTestMesh() const
{
    CShapeBank *bank = getOwnerScene()->getShapeBank();
    if (!bank)
        return nullptr;
    kvassert(Shape);
    return Shape ? getFlareShape().getOcclusionTestMesh(*bank) : nullptr;
}

void CFlareModel::traverseRender()
{
    const CRenderTrav &renderTrav = getOwnerScene()->getRenderTrav();
    if (renderTrav.isCurrentPassOpaque())
        return;
    IDriver *drv = renderTrav.getDriver();
    kvassert(drv);
    if (!drv || !drv->supportOcclusionQuery())
        return;
    // Queries of the former driver mean nothing to this one, so the pointers are dropped, and new
    // queries are made when next needed.
    if (drv != _LastDrv)
    {
        resetOcclusionQueries();
        _LastDrv = drv;
    }

    CView *view = getCurrentView();
    const CVector viewPos = renderTrav.ViewMatrix.mulPoint(getWorldPos());
    // Depth runs along y in view space. A flare that leaves here skips updateIntensity, which
    // breaks its run of frames, so it fades in from zero when it returns.
    if (!view || viewPos.y <= renderTrav.Near || viewPos.y > getFlareShape().getMaxViewDist())
        return;

    updateIntensity(*view, *drv);
    if (view->Intensity > 0)
        CFlarePainter(renderTrav, *this, getFlareShape(), viewPos, view->Intensity).paint();
}

void CFlareModel::updateIntensity(CView &view, IDriver &drv)
{
    const auto frame = static_cast<sint64>(drv.getFrameCounter());
    // Must run before the interval is updated below, because it reads IntervalEnd as the last
    // frame drawn.
    const std::optional<float> visibility = exchangeQueries(view, drv, frame);
    const double now = getOwnerScene()->getCurrentTime();
    const double elapsed = view.LastRenderTime ? now - *view.LastRenderTime : 0;
    view.LastRenderTime = now;

    // If the last frame was 10 and this is 12, the run is broken: the intensity drops to 0 and a
    // new run begins at 12.
    if (view.IntervalEnd + 1 != frame)
    {
        view.Intensity = 0;
        view.IntervalBegin = frame;
    }
    view.IntervalEnd = frame;
    if (!visibility)
        return;

    const float visibilityRatio = *visibility;
    kvassert(visibilityRatio >= 0.f);
    kvassert(visibilityRatio <= 1.f);
    // While an answer is pending the intensity stands still, so the step makes up for the frames
    // waited. After two pending frames the factor is 3: with 0.02 s a frame and a fade of 0.6 s,
    // the step is 0.06 / 0.6 = 0.1.
    const float seconds = static_cast<float>(std::exchange(view.FramesWaiting, 1)) * static_cast<float>(elapsed);
    const float duration = getFlareShape().getFadeDuration();
    // Without a fade duration the step spans the whole range from 0 to 1, so the intensity jumps
    // straight to the visibility.
    const float step = duration > 0 ? seconds / duration : 1;
    // With intensity 0.5 and step 0.1, a visibility of 1 gives 0.6, and one of 0.55 is reached at
    // once.
    view.Intensity = std::clamp(visibilityRatio, view.Intensity - step, view.Intensity + step);
}

} // namespace KV3D
