/*
 * Draws off screen through a frame buffer object and copies between textures by blitting. Both
 * forms of bind go through bindWithDepth, which binds the object and gives it depth storage of the
 * right size, then see to the colours and report whether the result is complete. copyToWindow
 * brings the picture to the window. blitTextureRect stands apart, with two frame buffers that live
 * for one call.
 */
#include "gl_frame_buffer.h"

namespace KV3D
{
namespace
{

bool isComplete()
{
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

} // namespace

CGlFrameBuffer::CGlFrameBuffer()
{
    glGenFramebuffers(1, &_Name);
    glGenRenderbuffers(1, &_Colors);
    glGenRenderbuffers(1, &_Depths);
}

CGlFrameBuffer::~CGlFrameBuffer()
{
    glDeleteFramebuffers(1, &_Name);
    glDeleteRenderbuffers(1, &_Colors);
    glDeleteRenderbuffers(1, &_Depths);
}

bool CGlFrameBuffer::bind(uint32 width, uint32 height)
{
    // This has to be worked out first, because bindWithDepth overwrites the old size.
    const bool resized = width != _Width || height != _Height;
    bindWithDepth(width, height);
    if (resized)
        attachStorage(GL_COLOR_ATTACHMENT0, _Colors, GL_RGBA8);
    return isComplete();
}

bool CGlFrameBuffer::bind(uint32 width, uint32 height, GLenum face, GLuint texture, uint32 level)
{
    bindWithDepth(width, height);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture, GLint(level));
    return isComplete();
}

void CGlFrameBuffer::copyToWindow() const
{
    const auto width = GLint(_Width);
    const auto height = GLint(_Height);
    glPushAttrib(GL_SCISSOR_BIT);
    // A blit obeys the scissor test, so one left on would cut the picture. The window stays bound
    // for drawing afterwards.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _Name);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glPopAttrib();
}

void CGlFrameBuffer::bindWithDepth(uint32 width, uint32 height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, _Name);
    // Storage is renewed only when the size changes, so binding again at the same size keeps the
    // depths.
    if (width == _Width && height == _Height)
        return;
    _Width = width;
    _Height = height;
    attachStorage(GL_DEPTH_ATTACHMENT, _Depths, GL_DEPTH_COMPONENT24);
}

// Works on the frame buffer that is bound and takes its size from the fields, so both must be set
// before the call.
void CGlFrameBuffer::attachStorage(GLenum attachment, GLuint storage, GLenum format) const
{
    glBindRenderbuffer(GL_RENDERBUFFER, storage);
    glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(_Width), GLsizei(_Height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, storage);
}

void blitTextureRect(GLenum sourceFace, GLuint source, const KVMISC::CIntRect &sourceRect, GLenum destinationFace,
                     GLuint destination, const KVMISC::CIntRect &destinationRect)
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint frames[2] = {};
    glGenFramebuffers(2, frames);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frames[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, sourceFace, source, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frames[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destinationFace, destination, 0);

    const auto sameSize = sourceRect.Width == destinationRect.Width && sourceRect.Height == destinationRect.Height;
    glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(true, true, true, true);
    // Equal sizes copy texel for texel. Otherwise, as from 64 by 64 to 32 by 32, linear filtering
    // blends neighbours.
    glBlitFramebuffer(
        sourceRect.X, sourceRect.Y, sourceRect.X + GLint(sourceRect.Width), sourceRect.Y + GLint(sourceRect.Height),
        destinationRect.X, destinationRect.Y, destinationRect.X + GLint(destinationRect.Width),
        destinationRect.Y + GLint(destinationRect.Height), GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    glPopAttrib();

    // This binds both the read and the draw side to the frame buffer that was bound for drawing,
    // and frees the two temporary ones for deletion.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    glDeleteFramebuffers(2, frames);
}

} // namespace KV3D
