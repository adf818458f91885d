// A progressive mesh's geometry read a level at a time, as a game streams it from its file: the header and the
// coarsest level, then each finer level from the place that the file's table gives it, and a level dropped and read
// again; every loaded level is then built into triangles.
#include "input.h"
#include "wyx/3d/mrm/mesh_mrm_geom.h"
#include "wyx/3d/scene/register_3d.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KV3D::CMeshMRMGeom geometry;
                           geometry.loadFirstLod(stream);
                           const uint32 count = geometry.getNumLods();
                           for (uint32 lod = 1; lod < count; ++lod)
                               geometry.loadNextLod(stream);
                           geometry.unloadNextLod();
                           geometry.loadNextLod(stream);
                           std::vector<KV3D::CVector> vertices;
                           std::vector<uint32> triangles;
                           for (uint32 lod = 0; lod < geometry.getLoadedLodCount(); ++lod)
                               geometry.buildGeometryForLod(lod, vertices, triangles);
                       });
    return 0;
}
