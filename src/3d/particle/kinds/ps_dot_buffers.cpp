/*
 * Defines the two static vertex buffers that dots are drawn through, one with positions only and
 * one with a colour added. Both are sized for a full batch of DotBatchSize points.
 */
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_dot.h"

namespace KV3D
{

CVertexBuffer CPSDot::_DotVb("CPSDot::_DotVb");
CVertexBuffer CPSDot::_DotVbColor("CPSDot::_DotVbColor");

void CPSDot::initVertexBuffers()
{
    _DotVb.setPreferredMemory(CVertexBuffer::AGPVolatile, false);
    _DotVb.setVertexFormat(CVertexBuffer::PositionFlag);
    _DotVb.setNumVertices(DotBatchSize);
    _DotVbColor.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag);
    _DotVbColor.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
    _DotVbColor.setNumVertices(DotBatchSize);
}

} // namespace KV3D
