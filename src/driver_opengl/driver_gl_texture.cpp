/*
 * Keeps the OpenGL copy of each texture in step with its pixels in memory. prepareTexture is the
 * way in: it links the texture to this driver, has refreshUpload send what changed, and then
 * clears the touched marks. The other methods work on the link that this leaves behind.
 */
#include "driver_gl.h"
#include "gl_texture.h"

namespace KV3D
{
namespace
{

void refreshUpload(CGlTexture &upload, ITexture &texture, bool isNew, bool withPixels)
{
    texture.generate();
    const bool keepsRoom = !isNew && upload.fits(texture);
    // Only level 0 is sent by rectangle, so a texture with more levels is uploaded whole, as is
    // one that has outgrown its storage.
    if (keepsRoom && !texture.isAllInvalidated() && texture.getMipMapCount() == 1)
    {
        for (const KVMISC::CIntRect &rect : texture.getTouchedRects())
            upload.uploadRect(texture, rect, 0);
        return;
    }

    upload.allocate(texture);
    if (withPixels)
        upload.uploadAll(texture);
}

} // namespace

bool CDriverGL::prepareTexture(ITexture &texture)
{
    bool allUploaded = false;
    return prepareTexture(texture, true, allUploaded, false);
}

bool CDriverGL::prepareTexture(ITexture &texture, bool upload, bool &allUploaded, bool recreateShared)
{
    allUploaded = true;
    if (!_Window.isOpen())
        return false;
    texture.clearFilterOrWrapTouched();
    // A texture has one link: one set up by another driver is linked here instead, and uploaded again.
    if (texture.DrvLink && &texture.DrvLink->getDriver() == this && !texture.touched())
        return true;

    const bool isNew = linkTexture(texture, [this] { return new CGlTexture(_Window); });
    // A texture that supports sharing and already had its upload is left as it is, unless the
    // caller asks for it to be made again.
    if (isNew || recreateShared || !texture.supportSharing())
    {
        refreshUpload(*CGlTexture::of(texture), texture, isNew, upload);
        allUploaded = upload;
    }
    texture.clearTouched();
    // The pixels in memory may go only once OpenGL has them; with upload false they are still
    // needed.
    if (allUploaded)
        texture.releaseIfReleasable();
    return true;
}

bool CDriverGL::uploadTextureRect(ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel)
{
    return uploadCubeFaceRect(texture, rect, mipLevel, 0);
}

bool CDriverGL::uploadCubeFaceRect(ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel, uint32 cubeFace)
{
    CGlTexture *upload = CGlTexture::of(texture);
    return upload && upload->uploadRect(texture, rect, mipLevel, cubeFace);
}

// Both textures are prepared first, so that each has a link to swap. If either fails, nothing is
// swapped.
void CDriverGL::swapTextureHandle(ITexture &first, ITexture &second)
{
    if (prepareTexture(first) && prepareTexture(second))
        CGlTexture::of(first)->swap(*CGlTexture::of(second));
}

uint32 CDriverGL::getTextureIdentifier(const ITexture &texture) const
{
    const CGlTexture *upload = CGlTexture::of(texture);
    return upload ? upload->getName() : 0;
}

} // namespace KV3D
