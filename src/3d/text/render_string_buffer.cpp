/*
 * Collects the quads of many strings and draws them in one call, either over the window in pixels
 * or in the world with a depth test. Both ways set the depth state of the material and end in
 * draw(), which empties the buffer.
 */
#include "wyx/3d/text/render_string_buffer.h"

#include "text_state.h"

#include <utility>

namespace KV3D
{

CRenderStringBuffer::CRenderStringBuffer()
{
    Quads.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag);
    Quads.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
}

void CRenderStringBuffer::flush(IDriver &driver, CMaterial &fontMaterial)
{
    if (NumQuads == 0)
        return;
    uint32 width = 0;
    uint32 height = 0;
    driver.getWindowSize(width, height);
    setUpPixelView(driver, width, height);
    driver.setModelMatrix(KVMISC::CMatrix::Identity);
    setUpTextDepth(fontMaterial, false, false);
    draw(driver, fontMaterial);
}

void CRenderStringBuffer::flushUnProjected(IDriver &driver, CMaterial &fontMaterial, bool zWrite)
{
    if (NumQuads == 0)
        return;
    setUpTextDepth(fontMaterial, true, zWrite);
    draw(driver, fontMaterial);
}

void CRenderStringBuffer::draw(IDriver &driver, CMaterial &fontMaterial)
{
    driver.activeVertexBuffer(Quads);
    // Sets the count to 0 but keeps the vertices allocated, so the next strings overwrite them.
    driver.drawQuads(fontMaterial, 0, std::exchange(NumQuads, 0));
}

} // namespace KV3D
