/*
 * Fits the number of faces drawn by each group of models to a budget, in two passes over the
 * visible models. The group totals are cleared before pass 0 and read after it, to give each group
 * a smoothed FaceRatio that is ready for pass 1.
 */
#include "wyx/3d/traversal/load_balancing_trav.h"

#include "wyx/3d/scene/transform.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{

void CLoadBalancingGroup::computeRatioAndSmooth(TPolygonBalancingMode mode)
{
    constexpr float Tolerance = 1.1f;

    if (DefaultGroup)
        mode = PolygonBalancingOff;
    // Ratios gathered under another mode would distort the average, so a change of mode starts it
    // afresh.
    if (std::exchange(_PrevBalancingMode, mode) != mode)
        _RatioSmoother.reset();
    if (mode == PolygonBalancingOff)
    {
        FaceRatio = 1;
        return;
    }

    const auto wanted = static_cast<float>(NbFaceWanted);
    // With 1000 faces wanted, 4000 asked give 0.25 and 500 asked give 2, which the clamping mode
    // cuts to 1.
    float ratio = NbFaceAsked != 0 ? wanted / NbFaceAsked : 1;
    if (mode == PolygonBalancingClamp)
        ratio = std::clamp(ratio, 0.f, 1.f);
    if (std::isfinite(ratio))
        _RatioSmoother.addValue(ratio);
    // A demand that is not a number tells nothing: with no earlier ratio to keep, the models draw what they ask.
    if (_RatioSmoother.empty())
    {
        FaceRatio = 1;
        return;
    }

    // The average lags behind a sudden rise in demand. With 1000 wanted, 4000 asked and a smoothed
    // ratio of 0.5, 2000 faces would be drawn, more than the 1100 tolerated, so the average
    // restarts from 0.25 * 1.1 = 0.275.
    if (wanted * Tolerance < _RatioSmoother.getSmoothValue() * NbFaceAsked)
    {
        _RatioSmoother.reset();
        _RatioSmoother.addValue(ratio * Tolerance);
    }
    FaceRatio = _RatioSmoother.getSmoothValue();
}

CLoadBalancingTrav::CLoadBalancingTrav(CScene &scene)
    : CCameraTraversal(scene), _DefaultGroup(getOrCreateGroup("Default"))
{
    _DefaultGroup->DefaultGroup = true;
}

CLoadBalancingGroup *CLoadBalancingTrav::getOrCreateGroup(const std::string &name)
{
    CLoadBalancingGroup &group = _Groups[name];
    group.Name = name;
    return &group;
}

float CLoadBalancingTrav::getGroupNbFaceAsked(const std::string &name) const
{
    const auto found = _Groups.find(name);
    return found != _Groups.end() ? found->second.NbFaceAsked : 0;
}

void CLoadBalancingTrav::runPass(uint32 pass)
{
    LoadPass = pass;
    for (CTransform *model : _VisibleList)
        model->traverseLoadBalancing();
}

void CLoadBalancingTrav::traverse()
{
    KV_TIMED_SCOPE("KV3D_TravLoadBalancing");
    update();

    for (auto &[name, group] : _Groups)
        group.NbFaceAsked = 0;
    runPass(0);

    _NbFacePass0 = 0;
    for (auto &[name, group] : _Groups)
    {
        group.computeRatioAndSmooth(_PolygonBalancingMode);
        _NbFacePass0 += group.NbFaceAsked;
    }
    runPass(1);
}

} // namespace KV3D
