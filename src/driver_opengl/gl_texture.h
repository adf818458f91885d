#pragma once

#include "gl.h"
#include "gl_window.h"
#include "wyx/3d/texture/texture.h"

namespace KV3D
{

/// One uploaded texture, a name in the context of the window that made it. Whatever its pixel format, it is held as
/// eight-bit RGBA.
class CGlTexture final : public ITextureDrvInfos
{
public:
    /// With the window's context current. The window outlives the texture.
    explicit CGlTexture(CGlWindow &window);
    /// In the window's context, whichever is current: another driver may drop the texture's last link.
    ~CGlTexture() override;

    /// Null while the texture has no upload.
    static CGlTexture *of(const ITexture &texture) { return static_cast<CGlTexture *>(texture.getDriverTexture()); }

    /// Makes room for a generated texture; the content is undefined.
    void allocate(const ITexture &texture);
    /// Whether the room that was made still suits the texture.
    bool fits(const ITexture &texture) const;

    void uploadAll(const ITexture &texture);
    /// False for a rectangle that is not inside the level.
    bool uploadRect(const ITexture &texture, const KVMISC::CIntRect &rect, uint32 level, uint32 face = 0);
    /// From the bound frame buffer, in its pixels, to a level of the first face. False for what lies outside either.
    bool copyFromTarget(uint32 offsetX, uint32 offsetY, const KVMISC::CIntRect &area, uint32 level);
    /// Whether the rectangle lies inside the first level.
    bool contains(const KVMISC::CIntRect &rect) const;
    /// The levels below the first are to be made from it again.
    void invalidateMipMaps() { _MipMapsStale = _StoredLevels == 1; }

    /// Enables it on the active unit, with the wrapping and filters of one of the textures that share it.
    void enable(const ITexture &texture);

    void swap(CGlTexture &other);

    GLuint getName() const { return _Name; }
    GLenum getFaceTarget(uint32 face) const;
    uint32 getWidth(uint32 level) const;
    uint32 getHeight(uint32 level) const;
    uint32 getMemoryUsage() const override;

private:
    uint32 getFaceCount() const;

    CGlWindow &_Window;
    GLuint _Name = 0;
    GLenum _Target = GL_TEXTURE_2D;
    uint32 _Width = 0;
    uint32 _Height = 0;
    /// Those that come from the picture. With just one, OpenGL makes the others.
    uint32 _StoredLevels = 0;
    bool _MipMapsStale = false;
};

} // namespace KV3D
