#pragma once

#include "gl.h"
#include "wyx/misc/math/int_rect.h"

namespace KV3D
{

/// A surface to draw on, with a depth buffer. It must go before its context does.
class CGlFrameBuffer
{
public:
    CGlFrameBuffer();
    CGlFrameBuffer(const CGlFrameBuffer &) = delete;
    ~CGlFrameBuffer();

    /// Makes this the target, with colours of its own. A change of size loses the picture.
    bool bind(uint32 width, uint32 height);

    /// Makes this the target, with one level of one face of a texture for its colours.
    bool bind(uint32 width, uint32 height, GLenum face, GLuint texture, uint32 level);

    /// Copies the colours to the window's back buffer.
    void copyToWindow() const;

    uint32 getWidth() const { return _Width; }
    uint32 getHeight() const { return _Height; }

private:
    void bindWithDepth(uint32 width, uint32 height);
    void attachStorage(GLenum attachment, GLuint storage, GLenum format) const;

    GLuint _Name = 0;
    GLuint _Colors = 0;
    GLuint _Depths = 0;
    uint32 _Width = 0;
    uint32 _Height = 0;
};

/// Copies between the first levels of two textures, in their texels, scaling when the sizes differ. The frame buffer
/// that was bound stays bound.
void blitTextureRect(GLenum sourceFace, GLuint source, const KVMISC::CIntRect &sourceRect, GLenum destinationFace,
                     GLuint destination, const KVMISC::CIntRect &destinationRect);

} // namespace KV3D
