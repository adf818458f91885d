/*
 * Draws lines, triangles, quads and bitmaps for the user interface of the 3D driver, and keeps the
 * viewport, scissor, frustum and matrices they are drawn with. The state setters store their value
 * in a member and then resend the whole stored set through restoreDriverMatrices. The drawing
 * calls end in drawShape for one record or drawShapes for an array, which write the record into a
 * reused vertex buffer and hand it to the driver with a material. Buffers and helper materials
 * must be set up by setupDrawingBuffers and prepareDrawingMaterials before anything is drawn.
 * Render targets and texture copies build on the same state, so their steps depend on when the
 * stored viewport reaches the driver.
 */
#include "user_timers.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

using KVMISC::CHTimerScope;
using KVMISC::CRGBA;
using KVMISC::CUV;

namespace
{

constexpr uint32 FlatFormat = CVertexBuffer::PositionFlag;
constexpr uint32 ColorFormat = CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag;
constexpr uint32 UvFormat = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
constexpr uint32 ColorUvFormat = UvFormat | CVertexBuffer::PrimaryColorFlag;
constexpr uint32 ColorUv2Format = ColorUvFormat | CVertexBuffer::TexCoord1Flag;

// Volatile memory fits because drawShape and drawShapes rewrite the vertices before each draw and
// never count on earlier contents.
void setUpBuffer(CVertexBuffer &buffer, uint32 format, uint32 vertices, const char *name,
                 CVertexBuffer::TVertexColorFormat colorFormat)
{
    buffer.setVertexFormat(format);
    buffer.setVertexColorFormat(colorFormat);
    buffer.setNumVertices(vertices);
    buffer.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
    buffer.setName(name);
}

// A name that is already there is kept, so running the setup again does not replace it.
void nameIfUnnamed(CIndexBuffer &buffer, const char *name)
{
    if (buffer.getName().empty())
        buffer.setName(name);
}

// What each record gives a vertex: a position always, then a colour and texture coordinates when it has them.

template <class TRecord>
concept HasColors = requires(const TRecord &record) { record.Color0; };

template <class TRecord>
concept HasUvs = requires(const TRecord &record) { record.Uv0; };

template <class TRecord>
concept HasSecondUvs = requires(const TRecord &record) { record.Uv02; };

// Corner count of a record, found from its members. V3 is tested before V2 because a quad has
// both: CQuad gives 4, CTriangle gives 3, and a record with neither is a line and gives 2.
template <class TRecord>
constexpr uint32 CornersOf = requires(const TRecord &record) { record.V3; }   ? 4
                             : requires(const TRecord &record) { record.V2; } ? 3
                                                                              : 2;

// Writes one record at vertices first to first + corners - 1. The buffer must already be large
// enough and its format must hold each component that the record has. The accessor ends with this
// function, so it is gone before the caller activates the buffer.
template <class TRecord>
void writeVertices(CVertexBuffer &buffer, const TRecord &record, uint32 first = 0)
{
    // Corners are reached by stepping from V0, so V0, V1 and so on must be adjacent members in
    // that order. The same holds for the colours from Color0 and the coordinates from Uv0 and
    // Uv02.
    const KVMISC::CVector *positions = &record.V0;
    CVertexBufferReadWrite accessor(buffer);
    for (uint32 i = 0; i < CornersOf<TRecord>; ++i)
    {
        accessor.setVertexCoord(first + i, positions[i]);
        // The test has to be made at compile time: a record without Color0 would not compile with
        // this statement in it.
        if constexpr (HasColors<TRecord>)
            accessor.setColor(first + i, (&record.Color0)[i]);
        if constexpr (HasUvs<TRecord>)
            accessor.setTexCoord(first + i, 0, (&record.Uv0)[i]);
        if constexpr (HasSecondUvs<TRecord>)
            accessor.setTexCoord(first + i, 1, (&record.Uv02)[i]);
    }
}

/// In texels. A texture whose pixels the driver let go is generated again to learn them.
std::pair<float, float> sizeOf(ITexture &texture)
{
    if (texture.getWidth(0) == 0)
        texture.generate();
    // At least 1 in each direction, because copyTextureRect divides by these sizes.
    return {float(std::max(texture.getWidth(0), 1u)), float(std::max(texture.getHeight(0), 1u))};
}

} // namespace

// The first four buffers serve drawShape, which never changes their size: 4 vertices hold a quad,
// and lines and triangles use the first 2 or 3. The last three serve drawShapes, which resizes
// them for each batch.
void CDriverUser::setupDrawingBuffers()
{
    // Colours go in the byte order that the driver reads.
    const CVertexBuffer::TVertexColorFormat colors = _Driver->getVertexColorFormat();
    setUpBuffer(_VBFlat, FlatFormat, 4, "_VBFlat", colors);
    setUpBuffer(_VBColor, ColorFormat, 4, "_VBColor", colors);
    setUpBuffer(_VBUv, UvFormat, 4, "_VBUv", colors);
    setUpBuffer(_VBColorUv, ColorUvFormat, 4, "_VBColorUv", colors);
    setUpBuffer(_VBQuadsColUv, ColorUvFormat, 4, "_VBQuadsColUv", colors);
    setUpBuffer(_VBQuadsColUv2, ColorUv2Format, 4, "_VBQuadsColUv2", colors);
    setUpBuffer(_VBTrisColUv, ColorUvFormat, 3, "_VBTrisColUv", colors);

    // The index buffers are filled once and stay valid, since drawShape puts its record at vertex
    // 0 each time.
    _PBLine.setFormat(CIndexBuffer::Indices16);
    _PBLine.setNumIndexes(2);
    CIndexBufferReadWrite(_PBLine).setLine(0, 0, 1);
    nameIfUnnamed(_PBLine, "CDriverUser::_PBLine");
    _PBTri.setFormat(CIndexBuffer::Indices16);
    _PBTri.setNumIndexes(3);
    CIndexBufferReadWrite(_PBTri).setTri(0, 0, 1, 2);
    nameIfUnnamed(_PBTri, "CDriverUser::_PBTri");
}

// Each handle is attached to its internal material, so a change made through either one shows in
// both. With the depth test always passing and no depth written, helper shapes cover each other in
// the order of the calls.
void CDriverUser::prepareDrawingMaterials()
{
    const auto prepare = [](UMaterial &handle, CMaterial &material)
    {
        handle.attach(&material);
        material.initUnlit();
        material.setZFunc(CMaterial::TZFunc::Always);
        material.setZWrite(false);
    };
    prepare(_MatFlat, _MatFlatInternal);
    prepare(_MatText, _MatTextInternal);
    prepare(_MatCopy, _MatCopyInternal);
    // The copied rectangle must appear whichever way its corners wind.
    _MatCopyInternal.setDoubleSided(true);
}

// Sends all the stored state, not just the part that changed. Anything given to the driver
// directly, past the members, is replaced here if a member covers it.
void CDriverUser::restoreDriverMatrices()
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setViewport(_Viewport);
    _Driver->setScissor(_Scissor);
    restoreDriverMatricesOnly();
}

// Resends the projection and the matrices but leaves the driver's viewport and scissor as they
// are.
void CDriverUser::restoreDriverMatricesOnly()
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setFrustumProjection(_Frustum.Left, _Frustum.Right, _Frustum.Bottom, _Frustum.Top, _Frustum.Near,
                                  _Frustum.Far, _Frustum.Perspective);
    _Driver->setViewMatrix(_ViewMatrix);
    _Driver->setModelMatrix(_ModelMatrix);
}

void CDriverUser::setViewport(const CViewRect &viewport)
{
    const CHTimerScope timer(UIDriverTimer);
    _Viewport = viewport;
    restoreDriverMatrices();
}

// Returns the stored viewport, which can differ from the driver's own while a render target is
// being set.
CViewRect CDriverUser::getViewport() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Viewport;
}

void CDriverUser::setScissor(const CScissorRect &scissor)
{
    const CHTimerScope timer(UIDriverTimer);
    _Scissor = scissor;
    restoreDriverMatrices();
}

CScissorRect CDriverUser::getScissor() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Scissor;
}

void CDriverUser::setFrustum(const CFrustum &frustum)
{
    const CHTimerScope timer(UIDriverTimer);
    _Frustum = frustum;
    restoreDriverMatrices();
}

CFrustum CDriverUser::getFrustum() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Frustum;
}

// Goes straight to the driver without updating _Frustum. getFrustum does not show it, and the next
// restoreDriverMatrices sends the stored frustum again.
void CDriverUser::setFrustumMatrix(const CMatrix &matrix)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setFrustumMatrix(matrix);
}

CMatrix CDriverUser::getFrustumMatrix() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->getFrustumMatrix();
}

void CDriverUser::setDepthRange(float znear, float zfar)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setDepthRange(znear, zfar);
}

void CDriverUser::getDepthRange(float &znear, float &zfar) const
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->getDepthRange(znear, zfar);
}

void CDriverUser::setViewMatrix(const CMatrix &matrix)
{
    const CHTimerScope timer(UIDriverTimer);
    _ViewMatrix = matrix;
    restoreDriverMatrices();
}

CMatrix CDriverUser::getViewMatrix() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _ViewMatrix;
}

void CDriverUser::setModelMatrix(const CMatrix &matrix)
{
    const CHTimerScope timer(UIDriverTimer);
    _ModelMatrix = matrix;
    restoreDriverMatrices();
}

CMatrix CDriverUser::getModelMatrix() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _ModelMatrix;
}

void CDriverUser::enter2DMode(const CFrustum &frustum)
{
    const CHTimerScope timer(UIDriverTimer);
    _Frustum = frustum;
    // Camera space looks along y with z up: the screen's y becomes the camera's z.
    _ViewMatrix.identity();
    // The axes map (x, y, z) to (x, -z, y): the point (2, 3, 0.5) becomes (2, -0.5, 3). The 2D z
    // therefore ends up along the viewing direction and has to stay within the frustum's near and
    // far.
    _ViewMatrix.setRot(CVector::I, CVector::K, -CVector::J, true);
    _ModelMatrix.identity();
    restoreDriverMatrices();
}

void CDriverUser::enter2DModeUnit()
{
    CFrustum frustum;
    // Both axes run from 0 to 1 over the viewport, without perspective, and depths from -1 to 1
    // are kept.
    frustum.init(0, 1, 0, 1, -1, 1, false);
    enter2DMode(frustum);
}

void CDriverUser::enter2DMode4By3()
{
    CFrustum frustum;
    // The 4.0f keeps this a float division; 4 / 3 in integers would give a width of 1.
    frustum.init(0, 4.0f / 3, 0, 1, -1, 1, false);
    enter2DMode(frustum);
}

// Takes view and frustum from the camera and resets the model matrix. An empty camera leaves the
// current state as it was.
void CDriverUser::enter3DMode(const UCameraRef &camera)
{
    const CHTimerScope timer(UIDriverTimer);
    kvassertAs(!camera.empty(), "!camera.empty()");
    if (camera.empty())
        return;
    // The camera's matrix places it in the scene, so its inverse brings the scene into camera
    // space. Each of the three setters resends everything, and the driver has a matching set only
    // after the last one.
    setViewMatrix(camera.getLocalMatrix().inverted());
    setModelMatrix(CMatrix::Identity);
    setFrustum(camera.getFrustum());
}

void CDriverUser::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    _Driver->setColorWriteMask(red, green, blue, alpha);
}

// Common guard of drawShape and drawShapes. A closed display is refused silently and first, so the
// warning about an empty material appears only while the display is open.
bool CDriverUser::canDrawWith(const UMaterial &material) const
{
    if (!_DisplayOpen)
        return false;
    if (material.empty())
        kvwarning("CDriverUser: nothing is drawn without a material");
    return !material.empty();
}

// Draws a single record. Its type alone decides the buffer and the driver call: CTriangleUV has
// texture coordinates but no colours, so it fills 3 vertices of _VBUv and is drawn through _PBTri.
// Quads need no index buffer.
template <class TShape>
void CDriverUser::drawShape(const TShape &shape, UMaterial material)
{
    if (!canDrawWith(material))
        return;
    CVertexBuffer &buffer =
        HasColors<TShape> ? (HasUvs<TShape> ? _VBColorUv : _VBColor) : (HasUvs<TShape> ? _VBUv : _VBFlat);
    writeVertices(buffer, shape);
    _Driver->activeVertexBuffer(buffer);
    if constexpr (CornersOf<TShape> == 2)
    {
        _Driver->setIndexBuffer(_PBLine);
        _Driver->drawIndexedLines(*material.getObjectPtr(), 0, 1);
    }
    else if constexpr (CornersOf<TShape> == 3)
    {
        _Driver->setIndexBuffer(_PBTri);
        _Driver->drawIndexedTriangles(*material.getObjectPtr(), 0, 1);
    }
    else
        _Driver->drawQuads(*material.getObjectPtr(), 0, 1);
}

// Draws count records of one type in a single driver call, without indices. The buffer passed in
// must have the format of the record, since nothing here checks it.
template <class TShape>
void CDriverUser::drawShapes(CVertexBuffer &buffer, const TShape *shapes, uint32 count, UMaterial material)
{
    if (!canDrawWith(material))
        return;
    constexpr uint32 corners = CornersOf<TShape>;
    // Records lie end to end: 5 quads need 20 vertices, and the quad at index 2 starts at vertex
    // 8.
    buffer.setNumVertices(corners * count);
    for (uint32 index = 0; index < count; ++index)
        writeVertices(buffer, shapes[index], corners * index);
    _Driver->activeVertexBuffer(buffer);
    if constexpr (corners == 3)
        _Driver->drawTriangles(*material.getObjectPtr(), 0, count);
    else
        _Driver->drawQuads(*material.getObjectPtr(), 0, count);
}

void CDriverUser::drawLine(const CLineColorUV &line, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawLine:1");
    drawShape(line, material);
}

void CDriverUser::drawLine(const CLineUV &line, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawLine:2");
    drawShape(line, material);
}

void CDriverUser::drawLine(const CLineColor &line, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawLine:3");
    drawShape(line, material);
}

void CDriverUser::drawLine(const CLine &line, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawLine:4");
    drawShape(line, material);
}

void CDriverUser::drawTriangle(const CTriangleColorUV &triangle, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawTriangle:1");
    drawShape(triangle, material);
}

void CDriverUser::drawTriangle(const CTriangleUV &triangle, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawTriangle:2");
    drawShape(triangle, material);
}

void CDriverUser::drawTriangle(const CTriangleColor &triangle, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawTriangle:3");
    drawShape(triangle, material);
}

void CDriverUser::drawTriangle(const KVMISC::CTriangle &triangle, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawTriangle:4");
    drawShape(triangle, material);
}

void CDriverUser::drawQuad(const CQuadColorUV &quad, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuad:1");
    drawShape(quad, material);
}

void CDriverUser::drawQuad(const CQuadUV &quad, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuad:2");
    drawShape(quad, material);
}

void CDriverUser::drawQuad(const CQuadColor &quad, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuad:3");
    drawShape(quad, material);
}

void CDriverUser::drawQuad(const CQuad &quad, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuad:4");
    drawShape(quad, material);
}

void CDriverUser::drawQuads(const CQuadColorUV2 *quads, uint32 count, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuads:1");
    drawShapes(_VBQuadsColUv2, quads, count, material);
}

// Batches do not share _VBColorUv although the format is equal: drawShapes would change its vertex
// count, which drawShape relies on and does not set.
void CDriverUser::drawQuads(const CQuadColorUV *quads, uint32 count, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuads:2");
    drawShapes(_VBQuadsColUv, quads, count, material);
}

void CDriverUser::drawQuads(const std::vector<CQuadColorUV2> &quads, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuads:3");
    drawQuads(quads.data(), uint32(quads.size()), material);
}

void CDriverUser::drawQuads(const std::vector<CQuadColorUV> &quads, UMaterial material)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuads:4");
    drawQuads(quads.data(), uint32(quads.size()), material);
}

// An empty list returns before the material is looked at, so it gives no warning and leaves the
// buffer alone.
void CDriverUser::drawTriangles(const CTriangleColorUV *triangles, uint32 count, UMaterial material)
{
    if (count != 0)
        drawShapes(_VBTrisColUv, triangles, count, material);
}

void CDriverUser::drawTriangles(const std::vector<CTriangleColorUV> &triangles, UMaterial material)
{
    drawTriangles(triangles.data(), uint32(triangles.size()), material);
}

// The flat helpers share _MatFlat, so each one sets its colour right before it draws. Blending is
// switched on so that the colour's alpha can count.
void CDriverUser::applyFlatColor(CRGBA color)
{
    _MatFlat.setColor(color);
    _MatFlat.setBlend(true);
}

void CDriverUser::drawLine(float x0, float y0, float x1, float y1, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawLine:5");
    // The helpers' materials come with the display.
    if (!_DisplayOpen)
        return;
    applyFlatColor(color);
    drawLine(CLine{{x0, y0, 0}, {x1, y1, 0}}, _MatFlat);
}

void CDriverUser::drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawTriangle:5");
    if (!_DisplayOpen)
        return;
    applyFlatColor(color);
    KVMISC::CTriangle triangle;
    triangle.V0 = {x0, y0, 0};
    triangle.V1 = {x1, y1, 0};
    triangle.V2 = {x2, y2, 0};
    drawTriangle(triangle, _MatFlat);
}

// The radius is half the side: x 10, y 20 and radius 5 cover (5, 15) to (15, 25).
void CDriverUser::drawQuad(float x, float y, float radius, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuad:5");
    drawQuad(x - radius, y - radius, x + radius, y + radius, color);
}

void CDriverUser::drawQuad(float x0, float y0, float x1, float y1, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawQuad:6");
    if (!_DisplayOpen)
        return;
    applyFlatColor(color);
    // The colour is weighted by its alpha and the background by the rest, so alpha 128 of 255
    // shows about half of each.
    _MatFlat.setBlendFunc(UMaterial::TBlend::SrcAlpha, UMaterial::TBlend::InvSrcAlpha);
    // Corners go around the outline; swapping two neighbours would make the quad cross itself.
    drawQuad(CQuad{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, _MatFlat);
}

void CDriverUser::drawWiredQuad(float x, float y, float radius, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawWiredQuad:1");
    drawWiredQuad(x - radius, y - radius, x + radius, y + radius, color);
}

// Draws the outline as four separate lines. The check for an open display is left to drawLine.
void CDriverUser::drawWiredQuad(float x0, float y0, float x1, float y1, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawWiredQuad:2");
    drawLine(x0, y0, x0, y1, color);
    drawLine(x1, y0, x1, y1, color);
    drawLine(x0, y1, x1, y1, color);
    drawLine(x0, y0, x1, y0, color);
}

// The point (x, y) is the corner with the smallest coordinates, and the quad extends by width and
// height from there. _MatText is shared, so texture, colour and blending are all set on each call.
void CDriverUser::drawBitmap(float x, float y, float width, float height, UTexture &texture, bool blend, CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CDriverUser::drawBitmap:1");
    if (!_DisplayOpen)
        return;
    _MatText.setTexture(&texture);
    _MatText.setColor(color);
    _MatText.setBlend(blend);
    CQuadUV quad;
    quad.V0 = {x, y, 0};
    quad.V1 = {x + width, y, 0};
    quad.V2 = {x + width, y + height, 0};
    quad.V3 = {x, y + height, 0};
    // v runs against y: the lower edge gets 1 and the upper edge 0, which puts the texture's v = 0
    // row at the top.
    quad.Uv0 = CUV(0, 1);
    quad.Uv1 = CUV(1, 1);
    quad.Uv2 = CUV(1, 0);
    quad.Uv3 = CUV(0, 0);
    drawQuad(quad, _MatText);
}

// Makes a texture, or the frame buffer when texture is null, the target of later drawing. The
// scissor is replaced by the target's viewport whether or not the driver accepts the target, so a
// scissor set earlier has to be set again.
bool CDriverUser::setRenderTarget(UTexture *texture, uint32 x, uint32 y, uint32 width, uint32 height,
                                  uint32 mipmapLevel, uint32 cubeFace)
{
    ITexture *target = CTextureUser::engineTextureOf(texture);
    // Leaves the previous target before entering a new one. The inner call has no target, so it
    // does not recurse further.
    if (target)
        setRenderTarget(nullptr);
    const bool set = _Driver->setRenderTarget(target, x, y, width, height, mipmapLevel, cubeFace);
    // Has to be read before setScissor, which sends the stored _Viewport to the driver.
    const CViewRect viewport = _Driver->getViewport();
    setScissor({viewport.OriginX, viewport.OriginY, viewport.SizeX, viewport.SizeY});
    return set;
}

// Copies through the driver when it can, otherwise by drawing a textured quad into the
// destination. Returns false when either texture has no engine texture, or when drawing is needed
// but the display is closed or the target is refused. The scene supplies the camera that is put
// back after drawing.
bool CDriverUser::copyTextureRect(UScene &scene, UTexture &source, const KVMISC::CIntRect &sourceRect,
                                  UTexture &destination, const KVMISC::CIntRect &destinationRect)
{
    const CHTimerScope timer(UIDriverTimer);
    ITexture *from = CTextureUser::engineTextureOf(&source);
    ITexture *to = CTextureUser::engineTextureOf(&destination);
    if (!from || !to)
        return false;
    // On success nothing was drawn, so the target and the stored state are untouched.
    if (_Driver->copyTextureRect(*from, sourceRect, *to, destinationRect))
        return true;
    if (!_DisplayOpen)
        return false;

    // Drawn instead: the source rectangle's texels over the destination rectangle, whose region is the target.
    if (!setRenderTarget(&destination, destinationRect.X, destinationRect.Y, destinationRect.Width,
                         destinationRect.Height, 0, 0))
    {
        // A refused target still ends with the frame buffer selected.
        setRenderTarget(nullptr);
        return false;
    }
    const CViewRect viewport = _Viewport;
    const auto [targetWidth, targetHeight] = sizeOf(*to);
    CViewRect region;
    // A viewport is given in fractions of the target: X 64 and width 128 in a texture 256 wide
    // become 0.25 and 0.5.
    region.init(float(destinationRect.X) / targetWidth, float(destinationRect.Y) / targetHeight,
                float(destinationRect.Width) / targetWidth, float(destinationRect.Height) / targetHeight);
    // Only stored here; enter2DModeUnit below sends it together with the 2D matrices.
    _Viewport = region;

    const bool inTexels = _Driver->isTextureRectangle(*from);
    const auto [sourceWidth, sourceHeight] = sizeOf(*from);
    // Rectangle textures are addressed in texels, others from 0 to 1. For a source 256 wide, X 32
    // and width 64 give u from 0.125 to 0.375, or from 32 to 96 for a rectangle texture.
    const float scaleU = inTexels ? 1 : 1 / sourceWidth;
    const float scaleV = inTexels ? 1 : 1 / sourceHeight;
    // The far edges may lie past the largest 32-bit coordinate.
    const float u0 = float(double(sourceRect.X) * scaleU);
    const float v0 = float(double(sourceRect.Y) * scaleV);
    const float u1 = float((double(sourceRect.X) + sourceRect.Width) * scaleU);
    const float v1 = float((double(sourceRect.Y) + sourceRect.Height) * scaleV);
    CQuadUV quad;
    // Fills the whole unit square, which the viewport has narrowed to the destination rectangle.
    // The depth 0.5 lies within the unit mode's -1 to 1. Unlike in drawBitmap, v grows with y
    // here, so rows are not turned over.
    quad.V0 = {0, 0, 0.5f};
    quad.V1 = {1, 0, 0.5f};
    quad.V2 = {1, 1, 0.5f};
    quad.V3 = {0, 1, 0.5f};
    quad.Uv0 = CUV(u0, v0);
    quad.Uv1 = CUV(u1, v0);
    quad.Uv2 = CUV(u1, v1);
    quad.Uv3 = CUV(u0, v1);

    _MatCopyInternal.setTexture(0, from);
    const UCameraRef camera = scene.getCam();
    enter2DModeUnit();
    drawQuad(quad, _MatCopy);
    // Put back before the camera, because enter3DMode and restoreDriverMatrices both send the
    // stored viewport.
    _Viewport = viewport;
    // The frame buffer takes the driver's viewport as its scissor: the region's must not be left there.
    if (!camera.empty())
        enter3DMode(camera);
    else
        restoreDriverMatrices();
    // The shared material must not go on referring to the source texture once the copy is done.
    _MatCopyInternal.setTexture(0, nullptr);
    setRenderTarget(nullptr);
    return true;
}

} // namespace KV3D
