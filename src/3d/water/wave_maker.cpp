/*
 * Disturbs a water pool at the place of a wave maker, once in each animation pass. The shape holds
 * the settings and each model its own clock, so models of one shape can run out of step.
 */
#include "wyx/3d/water/wave_maker.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace KV3D
{

void CWaveMakerShape::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Period, _Radius, _Intensity, _PoolID, _ImpulseMode);
}

CTransformShape *CWaveMakerShape::createInstance(CScene &scene)
{
    auto *model = scene.createModel<CWaveMakerModel>(WaveMakerModelId);
    if (!model)
        return nullptr;
    model->Shape = this;
    model->setPos(_DefaultPos.getDefault());
    return model;
}

bool CWaveMakerShape::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    const CWaterHeightMap &pool = CWaterPoolManager::getInstance().getPoolByID(_PoolID);
    // Half the side of the pool: 128 cells of 0.5 give 32. The wave maker is dropped only when it
    // lies further than this in front of a plane.
    const float reach = 0.5f * pool.getUnitSize() * static_cast<float>(pool.getSize());
    return std::ranges::none_of(pyramid,
                                [&](const CPlane &plane) { return plane.distance(worldMatrix.getPos()) > reach; });
}

void CWaveMakerModel::registerToScene()
{
    CScene::registerModel<CWaveMakerModel>(WaveMakerModelId, TransformShapeId);
}

ITrack *CWaveMakerModel::getDefaultTrack(uint32 valueId)
{
    kvassert(Shape);
    return Shape && valueId == PosValue ? &getWaveMakerShape()->getDefaultPos() : CTransform::getDefaultTrack(valueId);
}

void CWaveMakerModel::traverseAnimDetail()
{
    CTransformShape::traverseAnimDetail();
    const CWaveMakerShape *shape = getWaveMakerShape();
    if (!shape)
        return;

    CWaterHeightMap &pool = CWaterPoolManager::getInstance().getPoolByID(shape->getPoolID());
    const KVMISC::CVec2 position(getWorldPos());
    const float period = shape->getPeriod();
    // A long frame counts as one propagation period at most, so the waves slow down instead of
    // jumping.
    _Time += std::min(getOwnerScene()->getElapsedTime(), pool.getPropagationPeriod());

    if (!shape->getImpulseMode())
    {
        // A period of 0 leaves the phase at 0, which means a steady push at full intensity. With a
        // period of 2, the push is zero at 0.5 and fully reversed at 1.
        const float phase = period != 0 ? _Time * 2 * std::numbers::pi_v<float> / period : 0;
        pool.perturbate(position, shape->getIntensity() * std::cos(phase), shape->getRadius());
    }
    else if (period < _Time)
    {
        // Keeps the remainder so that the rhythm does not drift: with a period of 1, a time of 1.2
        // leaves 0.2. One pass gives at most one impulse.
        _Time -= period;
        pool.perturbate(position, shape->getIntensity(), shape->getRadius());
    }
}

} // namespace KV3D
