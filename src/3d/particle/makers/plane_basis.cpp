#include "wyx/3d/particle/makers/plane_basis.h"

#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CPlaneBasis::serial(IStream &stream)
{
    stream.serial(X, Y);
}

} // namespace KV3D
