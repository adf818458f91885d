/*
 * Sets up the OpenGL window and its context, chooses what is drawn on, and ends each frame.
 * Drawing goes to the window's frame buffer or to a texture, and each switch passes through
 * `setTargetArea`, which turns the stored viewport and scissor fractions into pixels of the new
 * target. Setters keep their values in members besides giving them to the GL, so that `setDisplay`
 * can apply them again to a new context. The GL calls need that context, so `setDisplay` has to
 * succeed first.
 */
#include "driver_gl.h"

#include "gl_texture.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>

namespace KV3D
{

bool CDriverGL::init(std::uintptr_t, TExitCallback)
{
    return true;
}

bool CDriverGL::release()
{
    _Material = CMaterial();
    _RenderTarget.release();
    IDriver::release();
    releasePixelPrograms();
    releaseVertexPrograms();
    releaseFragmentPrograms();
    releaseOcclusionQueries();
    _WindowFrame.reset();
    _TextureFrame.reset();
    // Closed last, because the programs, queries and frame buffers above belong to the window's
    // context and are deleted through it.
    _Window.close();
    return true;
}

bool CDriverGL::setDisplay(std::uintptr_t window, const CScreenMode &mode, bool show, bool resizeable)
{
    // Comes before the checks, so a refused or failed call also gives up the display that was
    // open.
    release();
    if (window != 0)
    {
        kvwarning("The OpenGL driver cannot draw into another program's window");
        return false;
    }
    if (!_Window.open(mode, show, resizeable))
        return false;

    glEnable(GL_DEPTH_TEST);
    // Stays on because the scissor is what confines drawing, and clearing too, to `_Region`.
    glEnable(GL_SCISSOR_TEST);
    // Without it, a model matrix that scales would scale the normals too and change the lighting.
    glEnable(GL_NORMALIZE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glDepthRange(_DepthNear, _DepthFar);
    glFrontFace(_CullMode == CW ? GL_CW : GL_CCW);
    // The window comes with a new context, on which what was set before still holds.
    setGlEnabled(GL_FOG, _FogEnabled);
    setupFog(_FogStart, _FogEnd, _FogColor);
    setPolygonMode(getPolygonMode());
    setPolygonSmoothing(_PolygonSmoothing);
    loadProjection();
    const auto [red, green, blue, alpha] = _ColorWriteMask;
    setColorWriteMask(red, green, blue, alpha);
    setBlendConstant(_BlendConstant);
    findVertexProgramSupport();
    findFragmentProgramSupport();
    compilePixelPrograms();
    ++_ResetCounter;
    // Both frames need the new context, and `drawToWindow` fails while there is no window frame.
    _WindowFrame.emplace();
    _TextureFrame.emplace();
    return drawToWindow();
}

bool CDriverGL::setMode(const CScreenMode &mode)
{
    // Binding again picks up the window's new size; it also ends any drawing to a texture.
    return _Window.setMode(mode) && drawToWindow();
}

void CDriverGL::getWindowSize(uint32 &width, uint32 &height) const
{
    width = _WindowFrame ? _WindowFrame->getWidth() : 0;
    height = _WindowFrame ? _WindowFrame->getHeight() : 0;
}

void CDriverGL::clearColorBuffer(CRGBA color)
{
    const auto [red, green, blue, alpha] = toGlColor(color);
    glClearColor(red, green, blue, alpha);
    // Clearing obeys the scissor and the colour mask: pixels outside the one and channels switched
    // off by the other keep their values.
    glClear(GL_COLOR_BUFFER_BIT);
}

void CDriverGL::clearDepthBuffer(float depth)
{
    // A clear writes no depth while the depth mask is off, as a material may have left it.
    glDepthMask(true);
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void CDriverGL::clearStencilBuffer(float stencil)
{
    // The stencil mask limits clears as well, so all its bits are switched on first.
    glStencilMask(~0u);
    glClearStencil(GLint(stencil));
    glClear(GL_STENCIL_BUFFER_BIT);
}

void CDriverGL::setColorWriteMask(bool red, bool green, bool blue, bool alpha)
{
    _ColorWriteMask = {red, green, blue, alpha};
    glColorMask(red, green, blue, alpha);
}

void CDriverGL::setViewport(const CViewRect &viewport)
{
    _Viewport = viewport;
    const CArea area = toPixels(viewport.OriginX, viewport.OriginY, viewport.SizeX, viewport.SizeY);
    glViewport(area.Left, area.Bottom, area.getWidth(), area.getHeight());
}

void CDriverGL::setScissor(const CScissorRect &scissor)
{
    _Scissor = scissor;
    const CArea asked = toPixels(scissor.X, scissor.Y, scissor.Width, scissor.Height);
    // The overlap of the rectangle asked for and the region: 0 to 100 within a region of 64 to 128
    // gives 64 to 100. Where they do not meet, the differences turn negative and the area's
    // getters give 0, since `glScissor` refuses negative sizes.
    const CArea area{std::max(asked.Left, _Region.Left), std::max(asked.Bottom, _Region.Bottom),
                     std::min(asked.Right, _Region.Right), std::min(asked.Top, _Region.Top)};
    glScissor(area.Left, area.Bottom, area.getWidth(), area.getHeight());
}

// Rounds edges rather than sizes, so neighbours share an edge. On a target 101 pixels wide, the
// left half runs from 0 to 51 and the right half from 51 to 101; rounding each width would give 51
// twice, one pixel too many.
CDriverGL::CArea CDriverGL::toPixels(float x, float y, float width, float height) const
{
    const auto scale = [](double fraction, uint32 size) { return KVMISC::floorToInt(fraction * size + 0.5); };
    return {scale(x, _TargetWidth), scale(y, _TargetHeight), scale(x + width, _TargetWidth),
            scale(y + height, _TargetHeight)};
}

void CDriverGL::setTargetArea(uint32 width, uint32 height, const CArea &region)
{
    _TargetWidth = width;
    _TargetHeight = height;
    _Region = region;
    // The fractions mean other pixels on a target of another size: half the width is 512 of 1024
    // but 128 of 256. The members above must be set before these two calls.
    setViewport(_Viewport);
    setScissor(_Scissor);
}

bool CDriverGL::drawToWindow()
{
    const uint32 width = _Window.getWidth();
    const uint32 height = _Window.getHeight();
    _RenderTarget.release();
    setTargetArea(width, height, {0, 0, GLint(width), GLint(height)});
    return _WindowFrame && _WindowFrame->bind(width, height);
}

bool CDriverGL::setRenderTarget(ITexture *texture, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipLevel,
                                uint32 cubeFace)
{
    if (!texture)
        return drawToWindow();
    if (!_TextureFrame || !prepareTexture(*texture))
        return false;

    CGlTexture &upload = *CGlTexture::of(*texture);
    upload.invalidateMipMaps();
    const uint32 fullWidth = upload.getWidth(mipLevel);
    const uint32 fullHeight = upload.getHeight(mipLevel);
    _RenderTarget = texture;
    _RenderTargetArea = {texture, x, y, width, height, mipLevel, cubeFace};
    // Viewport fractions refer to the whole mip level, while the region only limits drawing. A
    // width or height of 0 reaches to the far edge: with x at 64 on a level 256 wide, 0 ends at
    // 256 and 32 ends at 96.
    setTargetArea(
        fullWidth, fullHeight,
        {GLint(x), GLint(y), GLint(width != 0 ? x + width : fullWidth), GLint(height != 0 ? y + height : fullHeight)});
    return _TextureFrame->bind(fullWidth, fullHeight, upload.getFaceTarget(cubeFace), upload.getName(), mipLevel);
}

IDriver::CRenderTargetArea CDriverGL::getRenderTargetArea() const
{
    // `drawToWindow` releases only the pointer and leaves the old area in place, so the pointer
    // decides whether it counts.
    return _RenderTarget ? _RenderTargetArea : CRenderTargetArea{};
}

void CDriverGL::getBuffer(KVMISC::CBitmap &bitmap)
{
    bitmap.resize(_TargetWidth, _TargetHeight, KVMISC::CBitmap::RGBA);
    glReadPixels(0, 0, GLsizei(_TargetWidth), GLsizei(_TargetHeight), GL_RGBA, GL_UNSIGNED_BYTE,
                 bitmap.getPixels().data());
    // OpenGL gives the bottom row first.
    bitmap.flipVertical();
}

bool CDriverGL::swapBuffers()
{
    if (!_WindowFrame)
        return false;
    if (_Window.isOffScreen())
        glFinish();
    else
    {
        _WindowFrame->copyToWindow();
        _Window.present();
    }
    ++_FrameCounter;
    // The counts start again with each frame, so they have to be read before the swap.
    _Asked = _Drawn = {};

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        kvwarning("OpenGL reported error 0x%x during frame %llu", error,
                  static_cast<unsigned long long>(_FrameCounter));
    // `drawToWindow` stands first so that the next frame's target is bound even after an error.
    return drawToWindow() && error == GL_NO_ERROR;
}

void CDriverGL::getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const
{
    in = _Asked;
    out = _Drawn;
}

void CDriverGL::setCullMode(TCullMode mode)
{
    // Changes which winding counts as the front, not which side is culled.
    _CullMode = mode;
    glFrontFace(mode == CW ? GL_CW : GL_CCW);
}

void CDriverGL::setPolygonMode(TPolygonMode mode)
{
    IDriver::setPolygonMode(mode);
    glPolygonMode(GL_FRONT_AND_BACK, mode == Line ? GL_LINE : mode == Point ? GL_POINT : GL_FILL);
}

void CDriverGL::setPolygonSmoothing(bool on)
{
    _PolygonSmoothing = on;
    setGlEnabled(GL_POLYGON_SMOOTH, on);
}

void CDriverGL::setBlendConstant(CRGBA color)
{
    _BlendConstant = color;
    const auto [red, green, blue, alpha] = toGlColor(color);
    glBlendColor(red, green, blue, alpha);
}

} // namespace KV3D

extern "C" KV3D::IDriver *KV3D_createIDriverInstance()
{
    // The caller owns the new driver, which has no window until `setDisplay`.
    return new KV3D::CDriverGL;
}

extern "C" uint32 KV3D_interfaceVersion()
{
    return KV3D::IDriver::InterfaceVersion;
}
