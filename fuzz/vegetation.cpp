// The landscape's plants: a vegetable shape (".veget") and a tile set's vegetable description (".vegetset"), read as
// the landscape loads them, and every noise of each plant evaluated as a patch of ground that grows it evaluates them.
#include "input.h"
#include "wyx/3d/tile/tile_vegetable_desc.h"
#include "wyx/3d/vegetation/vegetable_shape.h"

namespace
{

void evaluateNoises(const KV3D::CVegetable &plant)
{
    for (const KVMISC::CVector &position : {KVMISC::CVector(0, 0, 0), KVMISC::CVector(123.5f, -4567.25f, 31)})
    {
        for (const KVMISC::CScalarNoise *noise :
             {&plant.DensityNoise, &plant.ScaleXYNoise, &plant.ScaleZNoise, &plant.RotXNoise, &plant.RotYNoise,
              &plant.RotZNoise, &plant.BendAmountNoise, &plant.BendPhaseNoise})
        {
            noise->eval(position);
            noise->evalCell(position);
        }
        KVMISC::CColorF color(1, 1, 1, 1);
        plant.ColorNoise.eval(position, color);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KV3D::CVegetableShape>(data, size);

    KV3D::CTileVegetableDesc description;
    if (!KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serial(description); }))
        return 0;
    for (uint32 distance = 0; distance < KV3D::KV3D_VEGETABLE_BLOCK_NUMDIST; ++distance)
    {
        description.getVegetableSeed(distance);
        for (const KV3D::CVegetable &plant : description.getVegetableList(distance))
            evaluateNoises(plant);
    }
    return 0;
}
