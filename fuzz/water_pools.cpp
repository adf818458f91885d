// The water pools of a scene, read as a plain binary stream and through the XML input stream, as a game loads them;
// each pool's height map then disturbed and run for two frames as a water shape drives it.
#include "input.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/misc/stream/i_xml.h"

namespace
{

void runPools(KV3D::CWaterPoolManager &pools)
{
    for (uint32 index = 0; index < pools.getNumPools(); ++index)
    {
        KV3D::CWaterHeightMap &pool = pools.getPoolByID(pools.getPoolID(index));
        pool.requestUserPos(3, -2);
        pool.perturbate({1.5f, 2.5f}, 0.5f, 2);
        for (int frame = 0; frame < 2; ++frame)
            pool.advance(0.04f);
        pool.sampleHeight({2, 2});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KV3D::CWaterPoolManager &pools = KV3D::CWaterPoolManager::getInstance();
    for (const bool asXml : {false, true})
    {
        pools.reset();
        KVFUZZ::readStream(data, size,
                           [&](KVMISC::IStream &stream)
                           {
                               if (!asXml)
                               {
                                   pools.serial(stream);
                                   return;
                               }
                               KVMISC::CIXml xml(true);
                               xml.init(stream);
                               pools.serial(xml);
                           });
        KVFUZZ::refusing([&] { runPools(pools); });
    }
    pools.reset();
    return 0;
}
