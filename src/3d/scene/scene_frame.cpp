/*
 * Takes the scene through a frame: `animate` sets the time step, then `beginPartRender`, one or
 * more `renderPart` calls and `endPartRender` draw it. The first part also prepares the frame,
 * updating models and running the clip, animation detail, load balancing and light traversals that
 * the later parts build on. Deletions asked for in between are queued and run at the end, since
 * the traversals may still name those models.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/misc/runtime/time.h"

#include <algorithm>
#include <limits>
#include <utility>

using KVMISC::CTime;

namespace KV3D
{

void CScene::animate(double time)
{
    // For the first step, and for one that goes back in time or that no float holds, which would leave the scene's
    // time infinite for good.
    constexpr float FallbackStep = 0.01f;

    _ElapsedTime = FallbackStep;
    if (_RealTime)
    {
        // Calls at 10.0, 10.04 and 9.0 give steps of 0.01, 0.04 and 0.01. A NaN step fails both
        // comparisons below and keeps the fallback too.
        const double step = time - *_RealTime;
        if (step >= 0 && step <= std::numeric_limits<float>::max())
            _ElapsedTime = static_cast<float>(step);
        _CurrentTime += _ElapsedTime;
    }
    _RealTime = time;

    animateLights(time);
    _ParticleSystemsPending = true;
    _FramePending = true;
    _RenderedPart = 0;
}

void CScene::render(bool doHrcPass)
{
    beginPartRender();
    renderPart(RenderAll, doHrcPass);
    endPartRender();
}

void CScene::beginPartRender()
{
    kvassert(!_IsRendering);
    _IsRendering = true;
    _RenderedPart = 0;
}

void CScene::renderPart(uint32 rp, bool doHrcPass)
{
    kvassert(_IsRendering);
    // Outside a frame the render traversal may still name models deleted since the last one.
    if (!_IsRendering || rp == 0)
        return;
    // Each part may be drawn once a frame: after a part 1, asking for 3 trips this, for bit 1 is
    // already set.
    kvassert((rp & _RenderedPart) == 0);

    const bool firstPart = _RenderedPart == 0;
    if (firstPart)
    {
        kvassert(CurrentCamera);
        kvassert(_Root);
        if (!CurrentCamera || !_Root)
            return;
        prepareFrame(doHrcPass);
    }

    RenderTrav.traverse(rp, firstPart);
    RenderTrav.getShadowMapManager().clearFrameLists();
    if (rp & RenderFlare)
        testFlareOcclusion();
    _RenderedPart |= rp;
}

void CScene::prepareFrame(bool doHrcPass)
{
    RenderTrav.clearWaterModelList();
    _FlaresToTest.clear();
    advanceSystemTime();
    ++_RenderCount;
    // Rendering again without a new `animate` raises the render count but keeps the frame number
    // and its elapsed time.
    if (std::exchange(_FramePending, false))
    {
        ++_FrameNumber;
        _FrameElapsedTime = _ElapsedTime;
    }

    updateModels();
    if (doHrcPass)
        _HrcTrav.traverse(_Root);

    CCameraTraversal *const viewers[] = {&_ClipTrav, &_LoadBalancingTrav, &RenderTrav};
    for (CCameraTraversal *traversal : viewers)
    {
        traversal->setFrustum(CurrentCamera->Frustum);
        traversal->setCamMatrix(CurrentCamera->getWorldMatrix());
        traversal->update();
    }
    RenderTrav.setViewport(_Viewport);
    _ClipTrav.Camera = CurrentCamera;
    _ClipTrav.setQuadGridClipManager(_QuadGridClipManager);

    _ClipTrav.traverse();
    _AnimDetailTrav.traverse();
    _LoadBalancingTrav.traverse();
    // Guarded by its own flag, so that several renders of one time step move the particles once.
    if (std::exchange(_ParticleSystemsPending, false))
        _ParticleSystemManager.animatePermanentSystems(_ElapsedTime);
    _LightTrav.traverse(getDriver());
}

void CScene::advanceSystemTime()
{
    constexpr double FirstFrameTime = 0.02;

    const double now = CTime::ticksToSeconds(CTime::getPerformanceTime());
    _TimeBetweenRenders = _SystemTime != 0 ? now - _SystemTime : FirstFrameTime;
    _SystemTime = now;
}

void CScene::updateModels()
{
    // A model that freezes leaves the list during its update.
    for (CTransform *next = _UpdateListHead; next;)
        std::exchange(next, next->_NextModelToUpdate)->update();
}

void CScene::runDeferredWork()
{
    // Each queue is swapped for an empty one before it runs, so work may queue more without
    // upsetting the loop. Deletions go first, and spawn requests that they add still run in this
    // call.
    for (auto *queue : {&_DeferredDeletions, &_SpawnRequests})
        for (const auto &work : std::exchange(*queue, {}))
            work();
}

void CScene::endPartRender()
{
    kvassert(_IsRendering);
    // Lowered before the deferred work, so that a `deleteModel` made by that work destroys at
    // once.
    _IsRendering = false;

    runDeferredWork();
    _ParticleSystemManager.refreshModels(_ClipTrav.WorldFrustumPyramid, _ClipTrav.CamPos);
    // A hitch of 2 s counts as 0.1 s, which keeps the texture upload of one frame bounded.
    updateWaitingInstances(std::clamp(_TimeBetweenRenders, 0.01, 0.1));
    _NextRenderProfiled = false;
    // A render that no `animate` precedes then sees no time go by.
    _ElapsedTime = 0;
    leaveDriverPrograms();
}

void CScene::leaveDriverPrograms()
{
    if (IDriver *driver = getDriver())
    {
        driver->activeVertexProgram(nullptr);
        driver->activeSecondProgram(nullptr);
        driver->activeThirdProgram(nullptr);
    }
}

void CScene::profileNextRender()
{
    _NextRenderProfiled = true;
    _ProfileResults = {};
}

} // namespace KV3D
