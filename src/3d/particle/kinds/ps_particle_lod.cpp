#include "wyx/3d/particle/kinds/ps_particle.h"

#include <algorithm>

namespace KV3D
{

void CPSParticle::computeSrcStep(const CPSDrawLOD &lod, uint32 size, uint32 &step, uint32 &numToProcess)
{
    step = 0x10000;
    numToProcess = size;
    if (!lod.Enabled || size == 0)
        return;
    const float lodRatio = 1.f - lod.Nearness;
    // A start that is not a number is not below the ratio either, and draws every particle.
    if (!(lod.Start < lodRatio))
        return;
    float ratio = static_cast<float>((double(lodRatio) - 1.0) / (double(lod.Start) - 1.0));
    ratio = std::clamp(ratio, 0.f, 1.f);
    float factor = ratio;
    for (uint32 k = 1; k < lod.Exponent; ++k)
        factor *= ratio;
    numToProcess = std::max(static_cast<uint32>(double(size) * double(factor)), uint32(1));
    if (lod.SkipParticles)
        step = (size << 16) / numToProcess;
}

} // namespace KV3D
