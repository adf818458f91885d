// Collision meshes of buildings, read and linked as interior_walkmesh_baker does before it traces their floors.
#include "vesk/interior_walkmesh_baker/collision_mesh.h"
#include "input.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KVVESK::CCollisionMesh mesh;
                           stream.serial(mesh);
                           std::vector<std::string> issues;
                           mesh.link(true, issues);
                           mesh.link(false, issues);
                       });
    return 0;
}
