// The grid of designers' areas and water ("vesk.packed_prims") that walkmesh_baker reads for each zone.
#include "input.h"
#include "vesk/walkmesh_baker/prim_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           const KVVESK::CBakerSettings settings;
                           KVVESK::CPrimChecker grid(settings);
                           stream.serial(grid);
                       });
    return 0;
}
