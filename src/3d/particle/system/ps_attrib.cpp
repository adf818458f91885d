/*
 * Serializes a distance and two vectors through locals, so whatever is read gets dropped.
 */
#include "wyx/3d/particle/system/ps_attrib.h"

namespace KV3D
{

void CDummyCollision::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    float distance = 0;
    CVector position = CVector::Null;
    CVector speed = CVector::Null;
    stream.serial(distance, position, speed);
}

} // namespace KV3D
