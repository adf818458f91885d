#pragma once

#include "wyx/3d/particle/makers/ps_attrib_maker_template.h"
#include "wyx/misc/stream/stream.h"

#include <memory>

namespace KVTEST
{

/// A value function that gives back its ratio, so that a test sees what a maker hands its function.
struct CRatioFunctor
{
    float operator()(float ratio) const { return ratio; }
    /// Stores nothing but a marker byte, to show where its record lies.
    void serial(KVMISC::IStream &stream)
    {
        uint8 marker = 0xF0;
        stream.serial(marker);
    }
};

class CRatioMaker : public KV3D::CPSAttribMakerT<float, CRatioFunctor>
{
public:
    KVMISC_CLASS_NAME(CRatioMaker)

    explicit CRatioMaker(float cycleCount = 1.f, bool clamp = false, KV3D::TInputKind kind = KV3D::inputAge)
        : CPSAttribMakerT(cycleCount)
    {
        setClamping(clamp);
        setInput({kind, 0});
    }

    std::unique_ptr<KV3D::CPSAttribMaker<float>> clone() const override { return std::make_unique<CRatioMaker>(*this); }
};

} // namespace KVTEST
