#include "wyx/3d/traversal/quad_grid_clip_manager.h"

#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{

void CQuadGridClipManager::registerToScene()
{
    CScene::registerModel<CQuadGridClipManager>(QuadGridClipManagerId, TransformId);
}

void CQuadGridClipManager::init(float clusterSize, uint32 numDist, float maxDist, float radiusMax)
{
    // Each leaf of each cell keeps a list for every step and one more for the models seen at any distance, and the
    // cell's tree weighs about as much as four more. The scene's window weighs some hundred cells of fifteen; this is a
    // hundred times as much, and keeps what following the camera takes to about two hundred megabytes.
    constexpr double MaxWindowWeight = 1 << 18;
    constexpr double TreeWeight = 4;

    reset();
    kvassertAs(clusterSize > 0, "clusterSize>0");
    if (!(clusterSize > 0))
        return;
    // The window spans the diameter, and at each end one cell more for the rounding and one for the hysteresis.
    const double side = 2.0 * radiusMax / clusterSize + 4;
    const bool fits = side * side * (static_cast<double>(numDist) + 1 + TreeWeight) <= MaxWindowWeight;
    kvassertAs(fits, "(numDist+5)*cells<=MaxWindowWeight");
    if (!fits)
        return;
    _ClusterSize = clusterSize;
    _NumDist = numDist;
    _MaxDist = maxDist;
    _RadiusMax = radiusMax;
}

void CQuadGridClipManager::reset()
{
    deleteCaseModels();
    _ClusterSize = 0;
    _X = _Y = {};
}

void CQuadGridClipManager::deleteCaseModels()
{
    KV_TIMED_SCOPE("KV3D_QuadClip_deleteCaseModels");
    // A manager outside any scene has nowhere to give its models back to.
    CTransform *rootCluster = _OwnerScene ? _OwnerScene->getRootCluster() : nullptr;
    for (const TCase &cell : _Cases)
        if (cell)
            cell->resetSons(rootCluster);
    _Cases.clear();
}

CQuadGridClipManager::TCase CQuadGridClipManager::newCaseModels(sint32 x, sint32 y) const
{
    KV_TIMED_SCOPE("KV3D_QuadClip_newCaseModels");
    const auto corner = [this](sint32 column, sint32 row)
    { return CVector(static_cast<float>(column), static_cast<float>(row), 0) * _ClusterSize; };
    CAxisBox box;
    box.setFromMinMax(corner(x, y), corner(x + 1, y + 1));
    return std::make_unique<CQuadGridClipCluster>(_NumDist, _MaxDist, box);
}

CQuadGridClipManager::TCase *CQuadGridClipManager::findCase(sint32 x, sint32 y)
{
    return _X.contains(x) && _Y.contains(y) ? &_Cases[(x - _X.Begin) + (y - _Y.Begin) * _X.size()] : nullptr;
}

CQuadGridClipManager::CSpan CQuadGridClipManager::followCamera(const CSpan &span, float position) const
{
    constexpr sint32 FurthestCell = 1 << 29;
    CSpan next{std::clamp(floorToInt((position - _RadiusMax) / _ClusterSize), -FurthestCell, FurthestCell),
               std::clamp(ceilToInt((position + _RadiusMax) / _ClusterSize), -FurthestCell, FurthestCell)};
    // Keeping one cell on the side left behind spares a camera that dithers on a border any rebuilding.
    if (next.Begin > span.Begin)
        --next.Begin;
    if (next.End < span.End)
        ++next.End;
    return next;
}

void CQuadGridClipManager::updateClusters(const CVector &cameraPosition)
{
    KV_TIMED_SCOPE("KV3D_QuadClip_updateClusters");
    if (!(_ClusterSize > 0))
        return;
    const CSpan columns = followCamera(_X, cameraPosition.x);
    const CSpan rows = followCamera(_Y, cameraPosition.y);
    if (columns == _X && rows == _Y)
        return;

    std::vector<TCase> cases;
    for (sint32 y = rows.Begin; y < rows.End; ++y)
    {
        for (sint32 x = columns.Begin; x < columns.End; ++x)
        {
            TCase *kept = findCase(x, y);
            cases.push_back(kept ? std::move(*kept) : newCaseModels(x, y));
        }
    }
    deleteCaseModels();
    _Cases = std::move(cases);
    _X = columns;
    _Y = rows;
}

bool CQuadGridClipManager::linkModel(CTransformShape *model)
{
    KV_TIMED_SCOPE("KV3D_QuadClip_linkModel");
    CAxisBox box;
    model->getAxisBox(box);
    const CVector center = model->getWorldMatrix().mulPoint(box.getCenter());
    const CAxisBox worldBox = CAxisBox::transformAxisBox(model->getWorldMatrix(), box);
    // A box that is not a number or that has no end lies in no cell, and would spoil the boxes of the whole tree of
    // the cell, which would then hide its other models.
    const auto isFinite = [](const CVector &corner)
    { return std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z); };
    if (!isFinite(worldBox.getMin()) || !isFinite(worldBox.getMax()))
        return false;
    const TCase *found = findCase(floorToInt(center.x / _ClusterSize), floorToInt(center.y / _ClusterSize));
    if (!found)
        return false;

    CQuadGridClipCluster &cell = **found;
    _ClipList.insert(&cell, &cell._ClipListNode);
    cell.addModel(worldBox, model);
    return true;
}

void CQuadGridClipManager::traverseClip()
{
    for (CQuadGridClipCluster *cell : _ClipList.elements())
        cell->clip(_OwnerScene->getClipTrav());
}

void CQuadGridClipManager::profile() const
{
    kvinfo(" ***** CQuadGridClipManager stats");
    kvinfo(" There is %d clusters", _X.size() * _Y.size());
    if (_ClipList.empty())
    {
        kvinfo(" The ClipManager is completely Empty!!!!");
        return;
    }

    profileAreas();
    for (uint32 step = 0; step <= _NumDist; ++step)
        profileDistanceStep(step);
}

void CQuadGridClipManager::profileAreas() const
{
    float min = 1000;
    float max = 0;
    float sum = 0;
    for (const CQuadGridClipCluster *cell : _ClipList.elements())
    {
        const CVector size = cell->getModelsBox().getSize();
        const float ratio = size.x * size.y / (_ClusterSize * _ClusterSize);
        min = std::min(min, ratio);
        max = std::max(max, ratio);
        sum += ratio;
    }
    kvinfo("    This Level has %d clusters not empty over %d", static_cast<int>(_ClipList.size()),
           _X.size() * _Y.size());
    kvinfo("     . minAreaRatio= %f", min);
    kvinfo("     . maxAreaRatio= %f", max);
    kvinfo("     . meanAreaRatio= %f", sum / static_cast<float>(_ClipList.size()));
}

void CQuadGridClipManager::profileDistanceStep(uint32 step) const
{
    int min = 100000000;
    int max = 0;
    int total = 0;
    for (const CQuadGridClipCluster *cell : _ClipList.elements())
    {
        const auto count = static_cast<int>(cell->profile(step));
        min = std::min(min, count);
        max = std::max(max, count);
        total += count;
    }
    const float reach = step < _NumDist ? static_cast<float>(step + 1) * _MaxDist / static_cast<float>(_NumDist) : -1;
    kvinfo("    * Stats for Distance up to %f m", reach);
    kvinfo("     . minNumChildren= %d", min);
    kvinfo("     . maxNumChildren= %d", max);
    kvinfo("     . meanNumChildren= %f", static_cast<float>(total) / static_cast<float>(_ClipList.size()));
    kvinfo("     . totalNumChildren= %d", total);
}

} // namespace KV3D
