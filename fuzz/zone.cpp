// Zones, of every kind: .zone, .zonew and .zonel, read and then used as a landscape uses a zone that it loads: added,
// refined to a tile subdivision and a threshold that the run's bytes choose, lowered back to the tiles, averaged,
// removed and added again, and cleared.
#include "wyx/3d/landscape/zone.h"
#include "input.h"
#include "wyx/3d/landscape/landscape.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KV3D::CZone zone;
    if (!KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serial(zone); }))
        return 0;

    // Every byte counts in the choice, so that a change anywhere in a file that still reads can choose again.
    uint8_t choice = 0;
    for (size_t i = 0; i < size; ++i)
        choice = static_cast<uint8_t>(choice + data[i]);
    KV3D::CLandscape landscape;
    landscape.init();
    KVFUZZ::refusing(
        [&]
        {
            if (!landscape.addZone(zone))
                return;
            landscape.setTessellationThreshold((choice & 4) ? 0.0f : 0.005f);
            landscape.setTileMaxSubdivision(choice % 3);
            landscape.refineAll(KVMISC::CVector::Null);
            landscape.setTileMaxSubdivision(0);
            std::vector<const KV3D::CTessFace *> leaves;
            landscape.averageTesselationVertices(leaves);
            landscape.removeZone(zone.ZoneId);
            if (landscape.addZone(zone))
                landscape.refineAll(KVMISC::CVector::Null);
        });
    landscape.clear();
    return 0;
}
