#pragma once

// The registered makers of signed and unsigned 32-bit integers.

#include "wyx/3d/particle/makers/functor_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"

namespace KV3D
{

class CPSIntBlender final : public CPSRegisteredMaker<CPSIntBlender, CPSValueBlender<sint32>>
{
public:
    static constexpr const char *ClassName = "CPSIntBlender";

    explicit CPSIntBlender(sint32 startValue = 0, sint32 endValue = 10, float cycleCount = 1);
};

class CPSUIntBlender final : public CPSRegisteredMaker<CPSUIntBlender, CPSValueBlender<uint32>>
{
public:
    static constexpr const char *ClassName = "CPSUIntBlender";

    explicit CPSUIntBlender(uint32 startValue = 0, uint32 endValue = 10, float cycleCount = 1);
};

/// A new one has the keys 0 and 10 with 10 stages: the values 0 to 10.
class CPSIntGradient final : public CPSRegisteredMaker<CPSIntGradient, CPSValueGradient<sint32>>
{
public:
    static constexpr const char *ClassName = "CPSIntGradient";

    CPSIntGradient();
    CPSIntGradient(const sint32 *valueTab, uint32 numValues, uint32 nbStages, float cycleCount = 1)
        : CPSRegisteredMaker(valueTab, numValues, nbStages, cycleCount)
    {
    }
};

/// A new one has the keys 0 and 10 with 10 stages: the values 0 to 10.
class CPSUIntGradient final : public CPSRegisteredMaker<CPSUIntGradient, CPSValueGradient<uint32>>
{
public:
    static constexpr const char *ClassName = "CPSUIntGradient";

    CPSUIntGradient();
    CPSUIntGradient(const uint32 *valueTab, uint32 numValues, uint32 nbStages, float cycleCount = 1)
        : CPSRegisteredMaker(valueTab, numValues, nbStages, cycleCount)
    {
    }
};

/// Keeps each particle's value from its birth; a new one gives 0.
class CPSIntMemory final : public CPSRegisteredMaker<CPSIntMemory, CPSAttribMakerMemory<sint32>>
{
public:
    static constexpr const char *ClassName = "CPSIntMemory";
};

/// Keeps each particle's value from its birth; a new one gives 0.
class CPSUIntMemory final : public CPSRegisteredMaker<CPSUIntMemory, CPSAttribMakerMemory<uint32>>
{
public:
    static constexpr const char *ClassName = "CPSUIntMemory";
};

/// Products, sums and differences wrap on 32 bits.
class CPSIntBinOp final : public CPSRegisteredMaker<CPSIntBinOp, CPSAttribMakerBinOp<sint32>>
{
public:
    static constexpr const char *ClassName = "CPSIntBinOp";
};

/// Products and sums wrap on 32 bits; a difference below 0 gives 0.
class CPSUIntBinOp final : public CPSRegisteredMaker<CPSUIntBinOp, CPSAttribMakerBinOp<uint32>>
{
public:
    static constexpr const char *ClassName = "CPSUIntBinOp";
};

/// "CPSIntBlender", "CPSIntMemory", "CPSIntBinOp", "CPSIntGradient", then the same four for unsigned integers.
void registerIntAttribMakers();

} // namespace KV3D
