#include "wyx/3d/particle/kinds/ps_fan_light.h"

#include "wyx/misc/math/random.h"

namespace KV3D
{

std::array<std::array<uint8, CPSFanLight::PhaseRowSize>, CPSFanLight::PhaseRows> CPSFanLight::_RandomPhaseTab{};
bool CPSFanLight::_RandomPhaseTabInitialized = false;

void CPSFanLight::initRandomPhaseTable()
{
    for (uint32 row = 0; row < PhaseRows; ++row)
    {
        std::array<uint8, PhaseRowSize> &phases = _RandomPhaseTab[row];
        float previous = float(KVMISC::nextRandom() & 0xff);
        uint32 entry = 0;
        while (entry < PhaseRowSize)
        {
            const float next = float(KVMISC::nextRandom() & 0xff);
            const float delta = (next - previous) / float(row + 1);
            for (uint32 k = 0; k <= row && entry < PhaseRowSize; ++k)
                phases[entry++] = uint8(previous + float(k) * delta);
            previous = next;
        }
        for (uint32 pass = 0; pass < 2 * row; ++pass)
        {
            const std::array<uint8, PhaseRowSize> before = phases;
            for (uint32 k = 1; k + 1 < PhaseRowSize; ++k)
                phases[k] = uint8((before[k - 1] + before[k + 1]) >> 1);
        }
    }
    _RandomPhaseTabInitialized = true;
}

} // namespace KV3D
