#pragma once

// The registered colour makers.

#include "wyx/3d/particle/makers/functor_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"

namespace KV3D
{

/// A blend read from 65 samples: it reaches the end colour exactly at 1.
class CPSColorBlender final
    : public CPSRegisteredMaker<CPSColorBlender, CPSAttribMakerRGBA<CPSValueBlendSampleFuncRGBA>>
{
public:
    static constexpr const char *ClassName = "CPSColorBlender";

    explicit CPSColorBlender(CRGBA startColor = CRGBA(255, 255, 255, 255), CRGBA endColor = CRGBA(0, 0, 0, 255),
                             float cycleCount = 1);
};

/// A blend computed for each value, by factors 0 to 255.
class CPSColorBlenderExact final
    : public CPSRegisteredMaker<CPSColorBlenderExact, CPSAttribMakerRGBA<CPSValueBlendFuncRGBA>>
{
public:
    static constexpr const char *ClassName = "CPSColorBlenderExact";

    explicit CPSColorBlenderExact(CRGBA startColor = CRGBA(255, 255, 255, 255), CRGBA endColor = CRGBA(0, 0, 0, 255),
                                  float cycleCount = 1);
};

/// A gradient of key colours; a new one is empty and gives transparent black until it has keys.
class CPSColorGradient final : public CPSRegisteredMaker<CPSColorGradient, CPSAttribMakerRGBA<CPSValueGradientFuncRGBA>>
{
public:
    static constexpr const char *ClassName = "CPSColorGradient";

    CPSColorGradient();
    /// The keys in RGBA order.
    CPSColorGradient(const CRGBA *valueTab, uint32 numValues, uint32 nbStages, float cycleCount = 1);
};

/// Keeps each particle's colour from its birth; a new one gives opaque white. Its table and default value are held in
/// the byte order last set, and the default value passes in and out in RGBA order.
class CPSColorMemory final : public CPSRegisteredMaker<CPSColorMemory, CPSAttribMakerMemory<CRGBA>>
{
public:
    static constexpr const char *ClassName = "CPSColorMemory";

    CPSColorMemory();

    /// Also passed on to the scheme.
    void setColorFormat(TPSColorFormat format) override;
    /// The scheme is switched to the byte order of the table, so that the values it gives at births match it.
    void setScheme(std::unique_ptr<CPSAttribMaker<CRGBA>> scheme) override;
    void setDefaultValue(const CRGBA &value) override;
    CRGBA getDefaultValue() const override;

    /// Switches itself and its scheme to RGBA first, so that the record holds RGBA.
    void serial(IStream &stream) override;

private:
    TPSColorFormat _ColorFormat = CVertexBuffer::RGBA;
};

/// Combines two colour makers; its colours are in the byte order of its arguments, which it keeps alike.
class CPSColorBinOp final : public CPSRegisteredMaker<CPSColorBinOp, CPSAttribMakerBinOp<CRGBA>>
{
public:
    static constexpr const char *ClassName = "CPSColorBinOp";

    /// Passed on to the arguments.
    void setColorFormat(TPSColorFormat format) override;
    /// The argument is switched to the byte order last passed on, so that it is combined with colours of its own
    /// order.
    void setArg(uint32 index, std::unique_ptr<CPSAttribMaker<CRGBA>> arg) override;

    /// Switches its arguments to RGBA first, so that the record holds RGBA.
    void serial(IStream &stream) override;

private:
    /// Not stored: a record holds RGBA.
    TPSColorFormat _ColorFormat = CVertexBuffer::RGBA;
};

/// "CPSColorBlender", "CPSColorMemory", "CPSColorBinOp", "CPSColorBlenderExact" and "CPSColorGradient".
void registerColorAttribMakers();

} // namespace KV3D
