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
    _WindowFrame.reset();
    _TextureFrame.reset();
    _Window.close();
    return true;
}

bool CDriverGL::setDisplay(std::uintptr_t window, const CScreenMode &mode, bool show, bool resizeable)
{
    release();
    if (window != 0)
    {
        kvwarning("The OpenGL driver cannot draw into another program's window");
        return false;
    }
    if (!_Window.open(mode, show, resizeable))
        return false;

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_NORMALIZE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    _WindowFrame.emplace();
    _TextureFrame.emplace();
    return drawToWindow();
}

bool CDriverGL::setMode(const CScreenMode &mode)
{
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
    glClear(GL_COLOR_BUFFER_BIT);
}

void CDriverGL::clearDepthBuffer(float depth)
{
    glDepthMask(true);
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void CDriverGL::setColorWriteMask(bool red, bool green, bool blue, bool alpha)
{
    glColorMask(red, green, blue, alpha);
}

void CDriverGL::setViewport(const CViewRect &viewport)
{
    _Viewport = viewport;
    const auto [x, y, width, height] = toPixels(viewport.OriginX, viewport.OriginY, viewport.SizeX, viewport.SizeY);
    glViewport(x, y, width, height);
}

void CDriverGL::setScissor(const CScissorRect &scissor)
{
    _Scissor = scissor;
    const auto [x, y, width, height] = toPixels(scissor.X, scissor.Y, scissor.Width, scissor.Height);
    glScissor(x, y, width, height);
}

std::array<GLint, 4> CDriverGL::toPixels(float x, float y, float width, float height) const
{
    const auto across = [&](float fraction)
    { return KVMISC::floorToInt(_Area.X + fraction * double(_Area.Width) + 0.5); };
    const auto up = [&](float fraction) { return KVMISC::floorToInt(_Area.Y + fraction * double(_Area.Height) + 0.5); };
    return {across(x), up(y), std::max(across(x + width) - across(x), 0), std::max(up(y + height) - up(y), 0)};
}

void CDriverGL::setArea(const CArea &area)
{
    _Area = area;
    setViewport(_Viewport);
    setScissor(_Scissor);
}

bool CDriverGL::drawToWindow()
{
    _RenderTarget.release();
    setArea({0, 0, _Window.getWidth(), _Window.getHeight()});
    return _WindowFrame && _WindowFrame->bind(_Area.Width, _Area.Height);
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
    setArea({x, y, width != 0 ? width : fullWidth, height != 0 ? height : fullHeight});
    return _TextureFrame->bind(fullWidth, fullHeight, upload.getFaceTarget(cubeFace), upload.getName(), mipLevel);
}

void CDriverGL::getBuffer(KVMISC::CBitmap &bitmap)
{
    bitmap.resize(_Area.Width, _Area.Height, KVMISC::CBitmap::RGBA);
    glReadPixels(GLint(_Area.X), GLint(_Area.Y), GLsizei(_Area.Width), GLsizei(_Area.Height), GL_RGBA, GL_UNSIGNED_BYTE,
                 bitmap.getPixels().data());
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
    _Asked = _Drawn = {};

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        kvwarning("OpenGL reported error 0x%x during frame %llu", error,
                  static_cast<unsigned long long>(_FrameCounter));
    return drawToWindow() && error == GL_NO_ERROR;
}

void CDriverGL::getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const
{
    in = _Asked;
    out = _Drawn;
}

void CDriverGL::setPolygonMode(TPolygonMode mode)
{
    IDriver::setPolygonMode(mode);
    glPolygonMode(GL_FRONT_AND_BACK, mode == Line ? GL_LINE : mode == Point ? GL_POINT : GL_FILL);
}

void CDriverGL::setBlendConstant(CRGBA color)
{
    const auto [red, green, blue, alpha] = toGlColor(color);
    glBlendColor(red, green, blue, alpha);
}

} // namespace KV3D

extern "C" KV3D::IDriver *KV3D_createIDriverInstance()
{
    return new KV3D::CDriverGL;
}

extern "C" uint32 KV3D_interfaceVersion()
{
    return KV3D::IDriver::InterfaceVersion;
}
