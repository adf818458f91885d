#pragma once

// The registered float makers.

#include "wyx/3d/particle/makers/functor_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"

namespace KV3D
{

class CPSFloatBlender final : public CPSRegisteredMaker<CPSFloatBlender, CPSValueBlender<float>>
{
public:
    static constexpr const char *ClassName = "CPSFloatBlender";

    explicit CPSFloatBlender(float startValue = 0.1f, float endValue = 1, float cycleCount = 1);
};

/// A new one is empty and gives 0 until it has keys.
class CPSFloatGradient final : public CPSRegisteredMaker<CPSFloatGradient, CPSValueGradient<float>>
{
public:
    static constexpr const char *ClassName = "CPSFloatGradient";

    CPSFloatGradient() : CPSRegisteredMaker(1.f) {}
    CPSFloatGradient(const float *valueTab, uint32 numValues, uint32 nbStages, float cycleCount = 1)
        : CPSRegisteredMaker(valueTab, numValues, nbStages, cycleCount)
    {
    }
};

/// A curve through control points; its bounds are those of its samples. A new one has no point and gives 0.
class CPSFloatCurve final : public CPSRegisteredMaker<CPSFloatCurve, CPSAttribMakerT<float, CPSFloatCurveFunctor>>
{
public:
    static constexpr const char *ClassName = "CPSFloatCurve";

    explicit CPSFloatCurve(float cycleCount = 1) : CPSRegisteredMaker(cycleCount) {}

    float getMinValue() const override { return _Functor.getMinValue(); }
    float getMaxValue() const override { return _Functor.getMaxValue(); }
};

/// Keeps each particle's value from its birth; a new one gives 0.
class CPSFloatMemory final : public CPSRegisteredMaker<CPSFloatMemory, CPSAttribMakerMemory<float>>
{
public:
    static constexpr const char *ClassName = "CPSFloatMemory";
};

class CPSFloatBinOp final : public CPSRegisteredMaker<CPSFloatBinOp, CPSAttribMakerBinOp<float>>
{
public:
    static constexpr const char *ClassName = "CPSFloatBinOp";
};

/// "CPSFloatBlender", "CPSFloatGradient", "CPSFloatMemory", "CPSFloatBinOp" and "CPSFloatCurve".
void registerFloatAttribMakers();

} // namespace KV3D
