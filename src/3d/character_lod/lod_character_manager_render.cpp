/*
 * Gathers many characters into one vertex stream and one index buffer and draws them with a single
 * call. beginRender() opens a batch, addRenderCharacterKey() appends to it and endRender() unlocks
 * and draws it; _CurrentVertexId and _CurrentTriId are the write positions they share. Vertices
 * are written relative to the manager's position, which the model matrix adds back at the draw.
 * fastIntersect() poses a character in the same way but needs no batch.
 */
#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/system_geometry.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace KV3D
{
namespace
{

constexpr uint32 BatchVertexFormat =
    CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag;

struct CBatchVertex
{
    CVector Position;
    CUV UV;
    CRGBA Color;
};

// 12 bytes of position, 8 of UV and 4 of colour. Vertices are copied raw into the stream, so the
// struct has to match BatchVertexFormat.
constexpr uint32 KV3D_CLOD_VERTEX_SIZE = 24;
static_assert(sizeof(CBatchVertex) == KV3D_CLOD_VERTEX_SIZE);

/// The key that an instance shows, with the unpacking folded into the matrix that places it.
class CPosedKey
{
public:
    // Scaling the matrix axes once by the animation's unpack step spares each vertex a separate
    // unpacking. Subtracting the origin keeps the numbers small: a character at x = 1000 with the
    // manager at 990 is written around 10.
    CPosedKey(const CLodCharacterShape *shape, const CLodCharacterInstance &instance, const CMatrix &matrix,
              const CVector &origin)
        : _Translation(matrix.getPos() - origin)
    {
        CVector scale;
        if (shape)
            _Key = shape->getAnimKey(instance.AnimId, instance.AnimTime, instance.WrapMode, scale);
        _Axes = {matrix.getI() * scale.x, matrix.getJ() * scale.y, matrix.getK() * scale.z};
    }

    /// 0 when the shape or its animation is missing.
    size_t size() const { return _Key.size(); }

    CVector operator[](size_t vertex) const
    {
        return _Axes[0] * _Key[vertex].x + _Axes[1] * _Key[vertex].y + _Axes[2] * _Key[vertex].z + _Translation;
    }

private:
    std::span<const CLodCharacterShape::CPackedPos> _Key;
    std::array<CVector, 3> _Axes;
    CVector _Translation;
};

/// `exposure` is 255 for a vertex that faces the light.
CRGBA lightVertex(CRGBA ambient, CRGBA diffuse, float exposure)
{
    CRGBA color;
    // A vertex turned away from the light has a negative exposure, which the clamp makes 0, so
    // only the ambient colour remains.
    color.modulateFromScalar(diffuse, std::clamp(KVMISC::floorToInt(exposure), 0, 255));
    color.addRGBClamped(color, ambient);
    return color;
}

} // namespace

void CLodCharacterManager::setMaxVertex(uint32 count)
{
    kvassert(!isRendering());
    // A 16-bit index ends at 65535, so a batch cannot address more than 65536 vertices.
    _MaxNumVertices = std::min(count, 0x10000u);
}

void CLodCharacterManager::setVertexStreamNumVBHard(uint32 count)
{
    kvassert(!isRendering());
    _NumVBHard = count;
}

void CLodCharacterManager::setLightingMatrix(const CMatrix &matrix)
{
    _LightCorrectionMatrix = matrix;
    _LightCorrectionMatrix.setPos(CVector::Null);
    _LightCorrectionMatrix.invert();
}

void CLodCharacterManager::beginRender(IDriver *driver, const CVector &managerPos)
{
    KV_TIMED_SCOPE("KV3D_CharacterLod_beginRender");
    kvassert(!isRendering());
    kvassert(driver);
    if (isRendering() || !driver)
        return;

    if (_VertexStream.getDriver() != driver || _VertexStream.getMaxVertices() != _MaxNumVertices ||
        _VertexStream.getNumVB() != _NumVBHard)
        _VertexStream.init(driver, BatchVertexFormat, _MaxNumVertices, _NumVBHard, "CLodManagerVB");
    if (_Triangles.getNumIndexes() < 2 * _MaxNumVertices)
        _Triangles.setNumIndexes(2 * _MaxNumVertices);

    _CurrentVertexId = 0;
    _CurrentTriId = 0;
    _ManagerMatrixPos = managerPos;
    _Rendering = true;
}

// Returns false only when the batch has no room, and before anything is written, so the caller can
// end this batch, begin another and add the same character again. With 3000 vertices allowed and
// 2900 used, a character of 200 is turned down. One that cannot be shown gives true.
bool CLodCharacterManager::addRenderCharacterKey(const CLodCharacterInstance &instance, const CMatrix &worldMatrix,
                                                 CRGBA ambient, CRGBA diffuse, const CVector &lightDirection)
{
    KV_TIMED_SCOPE("KV3D_CharacterLod_AddRenderKey");
    kvassert(isRendering());
    const CLodCharacterShape *shape = getShape(instance.ShapeId);
    // Built before the tests because a missing shape gives it size 0, which ends the condition
    // below before shape is dereferenced.
    const CPosedKey positions(shape, instance, worldMatrix, _ManagerMatrixPos);
    // An instance keeps its cell while its shape changes under its id, and follows the shape's UVs.
    if (!isRendering() || positions.size() == 0 || instance._Owner != this ||
        shape->getUVs().size() != positions.size() || shape->getNormals().size() != positions.size())
        return true;
    if (_CurrentVertexId + positions.size() > _VertexStream.getMaxVertices())
        return false;

    // Locked at the first character, so an empty batch is never locked; endRender() can tell from
    // the null pointer.
    if (!_VertexData)
        _VertexData = _VertexStream.lock();
    if (_VertexStream.isBRGA())
    {
        ambient.swapRedAndBlue();
        diffuse.swapRedAndBlue();
    }

    // Must run before the vertex loop: it takes _CurrentVertexId as the index of the character's
    // first vertex, and the loop advances it.
    appendTriangles(*shape);

    KV_TIMED_SCOPE("KV3D_CharacterLod_vertexFill");
    const CVector toLight = computeLightInShape(worldMatrix, lightDirection) * -255;
    const bool hasAlphas = instance.VertexAlphas.size() == positions.size();
    // Cached UVs serve only the shape they were made from; after a change of id or bank, each UV
    // is mapped again from the current shape.
    const bool hasUVs = isPreparedForItsShape(instance) && instance._UVs.size() == positions.size();
    for (size_t index = 0; index < positions.size(); ++index)
    {
        CBatchVertex vertex{positions[index], hasUVs ? instance._UVs[index] : getUV(instance, *shape, index),
                            lightVertex(ambient, diffuse, shape->getNormals()[index].dot(toLight))};
        vertex.Color.A = hasAlphas ? instance.VertexAlphas[index] : 255;
        std::memcpy(_VertexData + size_t{_CurrentVertexId++} * KV3D_CLOD_VERTEX_SIZE, &vertex, sizeof vertex);
    }
    return true;
}

// The dot products with the three axes multiply by the transposed matrix, which undoes a rotation
// without an inversion. A uniform scale changes just the length, which normalized() removes.
CVector CLodCharacterManager::computeLightInShape(const CMatrix &worldMatrix, const CVector &lightDirection) const
{
    const CVector inCharacter(worldMatrix.getI().dot(lightDirection), worldMatrix.getJ().dot(lightDirection),
                              worldMatrix.getK().dot(lightDirection));
    return _LightCorrectionMatrix.mulVector(inCharacter).normalized();
}

void CLodCharacterManager::appendTriangles(const CLodCharacterShape &shape)
{
    KV_TIMED_SCOPE("KV3D_CharacterLod_primitiveFill");
    if (const uint32 needed = _CurrentTriId + 3 * shape.getNumTriangles(); _Triangles.getNumIndexes() < needed)
        _Triangles.setNumIndexes(needed);

    CIndexBufferReadWrite indexes(_Triangles);
    // For a character whose first vertex is 100, the triangle 0, 1, 2 becomes 100, 101, 102.
    for (const uint16 vertex : shape.getTriangleArray())
        indexes.setIndex(_CurrentTriId++, _CurrentVertexId + vertex);
}

void CLodCharacterManager::endRender()
{
    KV_TIMED_SCOPE("KV3D_CharacterLod_endRender");
    kvassert(isRendering());
    _Rendering = false;
    if (!std::exchange(_VertexData, nullptr))
        return;

    _VertexStream.unlock(_CurrentVertexId);
    if (_CurrentTriId > 0)
        drawBatch();
    _VertexStream.swapVBHard();
}

void CLodCharacterManager::drawBatch()
{
    IDriver *driver = _VertexStream.getDriver();
    kvassert(driver);
    if (!driver)
        return;

    CMatrix placement;
    placement.setPos(_ManagerMatrixPos);
    driver->setModelMatrix(placement);
    _VertexStream.activate();
    driver->setIndexBuffer(_Triangles);
    // _CurrentTriId counts indices, not triangles, hence the division.
    driver->drawIndexedTriangles(_Material, 0, _CurrentTriId / 3);
}

bool CLodCharacterManager::fastIntersect(const CLodCharacterInstance &instance, const CMatrix &toRaySpace,
                                         float &dist2D, float &distZ, bool computeDist2D) const
{
    KV_TIMED_SCOPE("KV3D_CharacterLod_fastIntersect");
    const CLodCharacterShape *shape = getShape(instance.ShapeId);
    const CPosedKey key(shape, instance, toRaySpace, CVector::Null);
    if (key.size() == 0)
        return false;

    std::vector<CVector> positions(key.size());
    for (size_t index = 0; index < key.size(); ++index)
        positions[index] = key[index];
    return CSystemGeometry::intersectInRaySpace(positions, shape->getTriangleArray(), dist2D, distZ, computeDist2D);
}

} // namespace KV3D
