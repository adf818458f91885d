/*
 * Draws lines, triangles, quads, bitmaps and wire boxes through a driver. The functions that fill
 * buffers keep a static CSketch and refill it on each call, so one must finish before it is
 * entered again. The screen functions set the viewport, matrices and projection and leave them
 * that way, while the unlit ones draw with the driver's current setup. Vertices are written,
 * unlocked, made current and then drawn, in that order.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"

#include <algorithm>
#include <array>
#include <initializer_list>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// The most vertices that 16-bit indices are given to address.
constexpr size_t MaxBatchVertices = 0xffff;

/// What one drawing function keeps between calls. It outlives the drivers, which it only observes.
struct CSketch
{
    CSketch(const char *name, uint32 vertexFormat) : Vertices(name), Indexes(name)
    {
        Vertices.setVertexFormat(vertexFormat);
        Vertices.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
        Indexes.setFormat(CIndexBuffer::Indices16);
        Indexes.setPreferredMemory(CIndexBuffer::RAMVolatile, false);
    }

    /// Sets the driver, the material and the positions up for screen points, given as (x, y).
    void beginOnScreen(IDriver &driver, const CViewRect &viewport, std::initializer_list<CUV> points)
    {
        driver.setViewport(viewport);
        driver.setViewMatrix(CMatrix::Identity);
        driver.setModelMatrix(CMatrix::Identity);
        // The projection spans 0 to 1 both ways without perspective, so points are fractions of
        // the viewport: (0.5, 0.5) is its centre.
        driver.setFrustumProjection(0, 1, 0, 1, -1, 1, false);

        Material.initUnlit();
        Material.setBlend(true);
        // Nothing already in the depth buffer can hide the shape, so later calls draw over earlier
        // ones.
        Material.setZFunc(CMaterial::TZFunc::Always);

        Vertices.setNumVertices(static_cast<uint32>(points.size()));
        CVertexBufferReadWrite vertices(Vertices);
        // The screen's height goes into z, and y is the depth, the same for all points.
        for (uint32 index = 0; const CUV &point : points)
            vertices.setVertexCoord(index++, point.u, 0, point.v);
    }

    void beginRectangle(IDriver &driver, const CViewRect &viewport, float x0, float y0, float x1, float y1)
    {
        // The corners go round the rectangle from (x0, y0). Callers that add colours or texture
        // coordinates rely on this order.
        beginOnScreen(driver, viewport, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }

    /// Makes the buffers current, with each vertex indexed once.
    void activateInOrder(IDriver &driver)
    {
        // Three vertices get the indexes 0, 1 and 2, so the indexed draw calls take the vertices
        // as they were written.
        Indexes.setNumIndexes(Vertices.getNumVertices());
        CIndexBufferReadWrite indexes(Indexes);
        for (uint32 index = 0; index < Indexes.getNumIndexes(); ++index)
            indexes.setIndex(index, index);
        // Unlocked by hand, because the accessor would otherwise last until after the buffer is
        // made current.
        indexes.unlock();
        activate(driver);
    }

    void activate(IDriver &driver)
    {
        driver.activeVertexBuffer(Vertices);
        driver.setIndexBuffer(Indexes);
    }

    void drawQuad(IDriver &driver)
    {
        // Quads are drawn straight from the vertices, so Indexes isn't needed.
        driver.activeVertexBuffer(Vertices);
        driver.drawQuads(Material, 0, 1);
    }

    CVertexBuffer Vertices;
    CIndexBuffer Indexes;
    CMaterial Material;
};

// Splits the primitives so that a batch stays within 16-bit indexes. Triangles go by 65535 / 3 =
// 21845, so 30000 of them make batches of 21845 and 8155, and an empty span draws nothing.
// verticesEach must be from 1 to MaxBatchVertices: zero would divide by zero, and more would give
// empty batches without end.
template <class TPrimitive, class TDraw>
void forEachBatch(std::span<const TPrimitive> primitives, size_t verticesEach, TDraw draw)
{
    while (!primitives.empty())
    {
        const size_t count = std::min(primitives.size(), MaxBatchVertices / verticesEach);
        draw(primitives.first(count), static_cast<uint32>(count));
        primitives = primitives.subspan(count);
    }
}

} // namespace

void CDRU::drawBitmap(float x, float y, float width, float height, ITexture &texture, IDriver &driver,
                      CViewRect viewport, bool blend)
{
    static CSketch sketch("CDRU::drawBitmap", CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
    sketch.beginRectangle(driver, viewport, x, y, x + width, y + height);
    sketch.Material.setTexture(0, &texture);
    // Must follow beginRectangle, which turns blending on.
    sketch.Material.setBlend(blend);

    CVertexBufferReadWrite vertices(sketch.Vertices);
    // The v axis runs against the screen's: the corner at (x, y) gets v = 1, and the one above it
    // at y + height gets v = 0.
    for (uint32 index = 0; const CUV uv : {CUV(0, 1), CUV(1, 1), CUV(1, 0), CUV(0, 0)})
        vertices.setTexCoord(index++, 0, uv);
    vertices.unlock();

    // Two triangles that share the diagonal from corner 0 to corner 2.
    sketch.Indexes.setIndexes(std::array<uint32, 6>{0, 1, 2, 2, 3, 0});
    sketch.activate(driver);
    driver.drawIndexedTriangles(sketch.Material, 0, 2);
}

void CDRU::drawLine(float x0, float y0, float x1, float y1, IDriver &driver, CRGBA color, CViewRect viewport)
{
    static CSketch sketch("CDRU::drawLine", CVertexBuffer::PositionFlag);
    sketch.beginOnScreen(driver, viewport, {{x0, y0}, {x1, y1}});
    sketch.Material.setColor(color);
    sketch.activateInOrder(driver);
    driver.drawIndexedLines(sketch.Material, 0, 1);
}

void CDRU::drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, IDriver &driver, CRGBA color,
                        CViewRect viewport)
{
    static CSketch sketch("CDRU::drawTriangle", CVertexBuffer::PositionFlag);
    sketch.beginOnScreen(driver, viewport, {{x0, y0}, {x1, y1}, {x2, y2}});
    sketch.Material.setColor(color);
    sketch.activateInOrder(driver);
    driver.drawIndexedTriangles(sketch.Material, 0, 1);
}

void CDRU::drawQuad(float x0, float y0, float x1, float y1, IDriver &driver, CRGBA color, CViewRect viewport)
{
    static CSketch sketch("CDRU::drawQuad", CVertexBuffer::PositionFlag);
    sketch.beginRectangle(driver, viewport, x0, y0, x1, y1);
    sketch.Material.setColor(color);
    sketch.drawQuad(driver);
}

void CDRU::drawQuad(float xCenter, float yCenter, float halfSize, IDriver &driver, CRGBA color, CViewRect viewport)
{
    drawQuad(xCenter - halfSize, yCenter - halfSize, xCenter + halfSize, yCenter + halfSize, driver, color, viewport);
}

void CDRU::drawQuad(float x0, float y0, float x1, float y1, CRGBA color0, CRGBA color1, CRGBA color2, CRGBA color3,
                    IDriver &driver, CViewRect viewport)
{
    // Separate from the sketch of the single-colour drawQuad, because these vertices also carry a
    // colour.
    static CSketch sketch("CDRU::drawQuad", CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag);
    sketch.beginRectangle(driver, viewport, x0, y0, x1, y1);

    CVertexBufferReadWrite vertices(sketch.Vertices);
    // color0 goes to (x0, y0), color1 to (x1, y0), color2 to (x1, y1) and color3 to (x0, y1).
    for (uint32 index = 0; const CRGBA color : {color0, color1, color2, color3})
        vertices.setColor(index++, color);
    vertices.unlock();
    sketch.drawQuad(driver);
}

void CDRU::drawWiredQuad(float x0, float y0, float x1, float y1, IDriver &driver, CRGBA color, CViewRect viewport)
{
    // These are four separate lines, so the driver setup in drawLine runs four times.
    drawLine(x0, y0, x0, y1, driver, color, viewport);
    drawLine(x1, y0, x1, y1, driver, color, viewport);
    drawLine(x0, y1, x1, y1, driver, color, viewport);
    drawLine(x0, y0, x1, y0, driver, color, viewport);
}

void CDRU::drawWiredQuad(float xCenter, float yCenter, float halfSize, IDriver &driver, CRGBA color, CViewRect viewport)
{
    drawWiredQuad(xCenter - halfSize, yCenter - halfSize, xCenter + halfSize, yCenter + halfSize, driver, color,
                  viewport);
}

void CDRU::drawTrianglesUnlit(std::span<const CTriangleUV> triangles, CMaterial &material, IDriver &driver)
{
    static CSketch sketch("CDRU::drawTrianglesUnlit", CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
    const auto draw = [&](std::span<const CTriangleUV> batch, uint32 count)
    {
        sketch.Vertices.setNumVertices(3 * count);
        CVertexBufferReadWrite vertices(sketch.Vertices);
        uint32 index = 0;
        const auto add = [&](const CVector &position, const CUV &uv)
        {
            vertices.setVertexCoord(index, position);
            // The index moves on here, once both values of the vertex are written.
            vertices.setTexCoord(index++, 0, uv);
        };
        for (const CTriangleUV &triangle : batch)
        {
            add(triangle.V0, triangle.Uv0);
            add(triangle.V1, triangle.Uv1);
            add(triangle.V2, triangle.Uv2);
        }
        vertices.unlock();
        sketch.activateInOrder(driver);
        driver.drawIndexedTriangles(material, 0, count);
    };
    forEachBatch(triangles, 3, draw);
}

void CDRU::drawLinesUnlit(std::span<const CLine> lines, CMaterial &material, IDriver &driver)
{
    static CSketch sketch("CDRU::drawLinesUnlit", CVertexBuffer::PositionFlag);
    const auto draw = [&](std::span<const CLine> batch, uint32 count)
    {
        // At two vertices a line, a full batch has 32767 lines and 65534 vertices.
        sketch.Vertices.setNumVertices(2 * count);
        CVertexBufferReadWrite vertices(sketch.Vertices);
        for (uint32 index = 0; const CLine &line : batch)
        {
            vertices.setVertexCoord(index++, line.V0);
            vertices.setVertexCoord(index++, line.V1);
        }
        vertices.unlock();
        sketch.activateInOrder(driver);
        driver.drawIndexedLines(material, 0, count);
    };
    forEachBatch(lines, 2, draw);
}

void CDRU::drawSpaceLine(const CVector &a, const CVector &b, CRGBA color, IDriver &driver)
{
    // A new material is unlit.
    static CMaterial material;
    material.setColor(color);
    // The temporary array lasts until the call returns, which is enough because the lines are
    // copied into the vertex buffer.
    drawLinesUnlit(std::array{CLine{a, b}}, material, driver);
}

void CDRU::drawWireBox(const CVector &corner, const CVector &i, const CVector &j, const CVector &k, CRGBA color,
                       IDriver &driver)
{
    const auto drawEdges = [&](const CVector &from, std::initializer_list<CVector> edges)
    {
        for (const CVector &edge : edges)
            drawSpaceLine(from, from + edge, color, driver);
    };
    // Three edges leave the first corner and three the opposite one. The other six start at the
    // first corner's neighbours, two from each: 3 + 3 + 6 = 12, with no edge drawn twice.
    drawEdges(corner, {i, j, k});
    drawEdges(corner + i + j + k, {-i, -j, -k});
    drawEdges(corner + i, {j, k});
    drawEdges(corner + j, {i, k});
    drawEdges(corner + k, {i, j});
}

} // namespace KV3D
