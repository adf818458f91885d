/*
 * Helpers for reading, writing and checking the vertex and index buffers of meshes.
 * findTangentValue tells where tangents lie, and readVectors and writeVectors copy such a value
 * out and back, doing nothing for a value the buffer lacks. The two copies do not look at types,
 * so they rely on a format such as checkMeshVertexFormat accepts.
 */
#include "wyx/3d/mesh/mesh_buffers.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/misc/stream/stream.h"

#include <initializer_list>

namespace KV3D
{

namespace
{

// An absent value passes, so a caller that needs it present has to ask for that separately.
bool isAbsentOrOfType(const CVertexBuffer &buffer, uint32 value, std::initializer_list<CVertexBuffer::TType> types)
{
    return !buffer.hasValueEx(CVertexBuffer::TValue(value)) ||
           std::ranges::find(types, buffer.getValueType(value)) != types.end();
}

} // namespace

void drawAllTriangles(IDriver &driver, CIndexBuffer &triangles, CMaterial &material)
{
    driver.setIndexBuffer(triangles);
    driver.drawIndexedTriangles(material, 0, countTriangles(triangles));
}

bool livesOnlyInDriver(const CDriverBuffer &buffer)
{
    // A resident buffer that keeps its local memory can still be read, so residence alone does not
    // count.
    return buffer.isResident() && !buffer.getKeepLocalMemory();
}

std::optional<CVertexBuffer::TValue> findTangentValue(const CVertexBuffer &buffer)
{
    const uint32 setCount = buffer.getNumTexCoordUsed();
    if (setCount == 0)
        return std::nullopt;
    // Tangents take the last coordinate set in use: with three sets that is TexCoord0 + 2.
    const auto value = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + setCount - 1);
    // Two floats are refused, since reading a CVector from them would run into whatever follows.
    if (!isAbsentOrOfType(buffer, value, {CVertexBuffer::Float3, CVertexBuffer::Float4}))
        return std::nullopt;
    return value;
}

std::vector<CVector> readVectors(const CVertexBuffer &buffer, CVertexBuffer::TValue value)
{
    if (!buffer.hasValueEx(value))
        return {};
    const CVertexBufferRead vertices(buffer);
    std::vector<CVector> vectors(buffer.getNumVertices());
    // Takes three floats whatever the type, so the fourth of a Float4 is not read here, nor
    // changed by writeVectors.
    for (uint32 vertex = 0; vertex < vectors.size(); ++vertex)
        vectors[vertex] = *vertices.getValuePointer<CVector>(value, vertex);
    return vectors;
}

void writeVectors(CVertexBuffer &buffer, CVertexBuffer::TValue value, std::span<const CVector> vectors)
{
    if (!buffer.hasValueEx(value))
        return;
    const CVertexBufferReadWrite vertices(buffer);
    // The shorter count wins, so an empty list leaves the buffer as it is.
    const size_t count = std::min<size_t>(vectors.size(), buffer.getNumVertices());
    for (uint32 vertex = 0; vertex < count; ++vertex)
        *vertices.getValuePointer<CVector>(value, vertex) = vectors[vertex];
}

void checkMeshVertexFormat(const IStream &stream, const CVertexBuffer &buffer)
{
    using enum CVertexBuffer::TType;

    stream.checkData(buffer.getNumVertices() == 0 || buffer.hasValueEx(CVertexBuffer::Position),
                     "mesh vertices without positions");
    bool valid = isAbsentOrOfType(buffer, CVertexBuffer::Position, {Float3}) &&
                 isAbsentOrOfType(buffer, CVertexBuffer::Normal, {Float3}) &&
                 isAbsentOrOfType(buffer, CVertexBuffer::PrimaryColor, {UChar4}) &&
                 isAbsentOrOfType(buffer, CVertexBuffer::SecondaryColor, {UChar4}) &&
                 isAbsentOrOfType(buffer, CVertexBuffer::Weight, {Float1, Float2, Float3, Float4}) &&
                 isAbsentOrOfType(buffer, CVertexBuffer::PaletteSkin, {UChar4});
    for (uint32 set = 0; set < CVertexBuffer::MaxStage; ++set)
        valid = valid && isAbsentOrOfType(buffer, CVertexBuffer::TexCoord0 + set, {Float2, Float3, Float4});
    // A vertex of 32 bytes passes, one of 30 does not.
    stream.checkData(valid && buffer.getVertexSize() % sizeof(float) == 0, "mesh vertices of an unusable type");
}

} // namespace KV3D
