/*
 * Draws the quads of a string, either flat on the screen in pixels or as an object in the world.
 * Both ways build a model matrix that ends with the shift to the hot spot, then go through one
 * common step that sets up the material and draws the selected quads. Without vertices nothing is
 * drawn, so the buffer must be filled beforehand.
 */
#include "wyx/3d/text/computed_string.h"

#include "text_state.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

CComputedString::CComputedString(bool withQuads)
{
    if (!withQuads)
        return;
    Quads.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
    Quads.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
    Quads.setName("CComputedString");
}

CVector CComputedString::getHotSpotVector(THotSpot hotSpot) const
{
    // Hot spots count down the rows first, then across the columns: 5 is column 1, row 2, and
    // gives -Width / 2 and -Height.
    const uint32 column = hotSpot / 3;
    const uint32 row = hotSpot % 3;
    return {-Width * static_cast<float>(column) / 2, 0, -Height * static_cast<float>(row) / 2};
}

uint32 CComputedString::countSelectedQuads() const
{
    const uint32 quadCount = Quads.getNumVertices() / VerticesPerQuad;
    // Testing the start first keeps the unsigned subtraction from wrapping. Of 10 quads, a start
    // of 7 and a size of 5 select 3.
    return SelectionStart < quadCount ? std::min(quadCount - SelectionStart, SelectionSize) : 0;
}

void CComputedString::drawOnScreen(IDriver &driver, float x, float y, THotSpot hotSpot, float scaleX, float scaleZ,
                                   float rotateY, bool correct43, bool roundToPixel)
{
    uint32 windowWidth = 0;
    uint32 windowHeight = 0;
    driver.getWindowSize(windowWidth, windowHeight);
    const CViewRect viewport = driver.getViewport();
    const float width = std::trunc(viewport.SizeX * static_cast<float>(windowWidth));
    const float height = std::trunc(viewport.SizeY * static_cast<float>(windowHeight));
    // A view of no pixels, of more than 32 bits of them, or of a size that is not a number has no pixel grid to lay
    // the letters on.
    constexpr float Beyond32Bits = 4294967296.f;
    if (Quads.getNumVertices() == 0 || !(width > 0 && width < Beyond32Bits) || !(height > 0 && height < Beyond32Bits))
        return;
    setUpPixelView(driver, static_cast<uint32>(width), static_cast<uint32>(height));

    CMatrix model;
    model.translate({x * width, 0, y * height});
    model.rotateY(rotateY);
    model.scale({scaleX, 1, scaleZ});
    if (correct43)
        model.scale({3 * width / (4 * height), 1, 1});
    model.translate(getHotSpotVector(hotSpot));
    if (roundToPixel)
    {
        // Rounded last, when the hot spot has had its effect on the position: 10.5 becomes 11, and
        // the depth in y stays as it is.
        const CVector position = model.getPos();
        model.setPos({std::floor(position.x + 0.5f), position.y, std::floor(position.z + 0.5f)});
    }
    drawSelection(driver, model, false);
}

void CComputedString::drawInWorld(IDriver &driver, CMatrix matrix, THotSpot hotSpot)
{
    uint32 width = 0;
    uint32 height = 0;
    driver.getWindowSize(width, height);
    if (Quads.getNumVertices() == 0 || height == 0)
        return;
    // Scaled before the hot spot shift, so that the shift shrinks along with the letters: text as
    // high as the window becomes one unit of the matrix high.
    matrix.scale(1 / static_cast<float>(height));
    matrix.translate(getHotSpotVector(hotSpot));
    drawSelection(driver, matrix, true);
}

void CComputedString::drawSelection(IDriver &driver, const CMatrix &model, bool inDepth)
{
    const uint32 quadCount = countSelectedQuads();
    if (quadCount == 0)
        return;
    setUpTextDepth(*FontMaterial, inDepth, inDepth);
    FontMaterial->setColor(Color);
    driver.setModelMatrix(model);
    driver.activeVertexBuffer(Quads);
    driver.drawQuads(*FontMaterial, SelectionStart * VerticesPerQuad, quadCount);
}

} // namespace KV3D
