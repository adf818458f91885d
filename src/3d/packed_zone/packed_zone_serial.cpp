/*
 * Streams packed zones in both directions through the same functions, so the order of the calls is
 * the stored format. One kind of zone passes its members to the stream directly, the other
 * flattens vertices and triangles into lists of uint16 for the vector packers. On reading,
 * finishReading comes last, when the other fields are in place.
 */
#include "wyx/3d/packed_zone/packed_zone.h"
#include "wyx/3d/packed_zone/vector_packer.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CQuantizedVertex::serial(IStream &stream)
{
    stream.serial(X, Y, Z);
}

void CPackedZoneBase::serialGrid(IStream &stream)
{
    stream.serial(CellSize, GridOrigin, InverseExtent, ZoneCoordX, ZoneCoordY);
}

void CPackedZone32::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Bounds, Vertices, Triangles, CellTriangleLists, CellFirstEntry, Width, Height);
    serialGrid(stream);
    if (stream.isReading())
        finishReading(stream);
}

void CPackedZone16::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Bounds);
    serialVertices(stream);
    serialTriangles(stream);
    serialPackedIndices(CellTriangleLists, stream);

    // The stream holds both sizes in 16 bits, hence the local copies; on reading they go back to
    // the members before finishReading.
    auto width = static_cast<uint16>(Width);
    auto height = static_cast<uint16>(Height);
    stream.serial(width, height);
    serialPackedIndices(CellFirstEntry, stream);
    serialGrid(stream);
    if (stream.isReading())
    {
        Width = width;
        Height = height;
        finishReading(stream);
    }
}

void CPackedZone16::serialVertices(IStream &stream)
{
    // Axis by axis, because neighbouring vertices differ little along each.
    std::vector<uint16> values;
    for (const auto axis : {&CQuantizedVertex::X, &CQuantizedVertex::Y, &CQuantizedVertex::Z})
        for (const CQuantizedVertex &vertex : Vertices)
            values.push_back(vertex.*axis);
    serialPackedCoordinates(values, stream);
    if (!stream.isReading())
        return;

    // The list holds the X values, then Y, then Z: with 6 values, count is 2 and vertex 1 takes
    // values 1, 3 and 5.
    const size_t count = values.size() / 3;
    Vertices.resize(count);
    for (size_t index = 0; index < count; ++index)
        Vertices[index] = {values[index], values[count + index], values[2 * count + index]};
}

void CPackedZone16::serialTriangles(IStream &stream)
{
    // Whatever is gathered here before a read is dropped, because the packer clears the list
    // before filling it.
    std::vector<uint16> values;
    for (const auto &triangle : Triangles)
        values.insert(values.end(), triangle.begin(), triangle.end());
    serialPackedIndices(values, stream);
    if (!stream.isReading())
        return;

    Triangles.resize(values.size() / 3);
    for (size_t index = 0; index < Triangles.size(); ++index)
        Triangles[index] = {values[3 * index], values[3 * index + 1], values[3 * index + 2]};
}

} // namespace KV3D
