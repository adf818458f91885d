// Collision meshes of buildings, taken through the whole of interior_walkmesh_baker's work on one: read, linked,
// traced into a retriever, and that retriever written and read back, as the program reads it when it places the
// building.
#include "vesk/interior_walkmesh_baker/collision_mesh.h"
#include "input.h"
#include "vesk/interior_walkmesh_baker/interior_retriever.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/vesk/local_retriever.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVVESK::CCollisionMesh mesh;
    KVVESK::CLocalRetriever retriever;
    const bool computed = KVFUZZ::readStream(data, size,
                                             [&](KVMISC::IStream &stream)
                                             {
                                                 stream.serial(mesh);
                                                 KVVESK::CVector translation;
                                                 KVVESK::computeRetriever(mesh, retriever, translation, true);
                                             });
    if (!computed)
        return 0;

    KVMISC::CMemStream written;
    written.serial(retriever);
    const bool reread = KVFUZZ::readStream(written.buffer(), written.length(),
                                           [](KVMISC::IStream &stream)
                                           {
                                               KVVESK::CLocalRetriever copy;
                                               stream.serial(copy);
                                           });
    if (!reread)
    {
        std::fprintf(stderr, "The retriever computed from the mesh is refused when it is read back\n");
        std::abort();
    }
    return 0;
}
