/*
 * Keeps track of the driver-side objects of one driver and takes them down. Buffers, materials,
 * programs and texture links sit in lists that their own constructors and destructors update,
 * while shareable driver textures sit in a map behind a lock. linkTexture looks in that map first,
 * calls the given creator when nothing is found, and ties the result to the texture through a
 * link. release has to empty the containers before the destructor runs, which asserts that they
 * are empty.
 */
#include "wyx/3d/driver/driver.h"

#include "wyx/3d/texture/texture.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// Each element takes itself off the list.
template <class T>
void deleteAll(const std::list<T *> &list)
{
    while (!list.empty())
        delete list.front();
}

} // namespace

IDriver::~IDriver()
{
    kvassertAs(_SyncTexDrvInfos.access()->empty(), "rTexDrvInfos.size() == 0");
    kvassertAs(_TexDrvShares.empty(), "_TexDrvShares.size()==0");
    kvassertAs(_MatDrvInfos.empty(), "_MatDrvInfos.size()==0");
    kvassertAs(_VBDrvInfos.empty(), "_VBDrvInfos.size()==0");
    kvassertAs(_IBDrvInfos.empty(), "_IBDrvInfos.size()==0");
    kvassertAs(_GPUPrgDrvInfos.empty(), "_GPUPrgDrvInfos.size()==0");
}

bool IDriver::release()
{
    // Driver textures die with their last link.
    deleteAll(_TexDrvShares);
    kvassertAs(_SyncTexDrvInfos.access()->empty(), "rTexDrvInfos.empty()");
    deleteAll(_MatDrvInfos);
    deleteAll(_VBDrvInfos);
    deleteAll(_IBDrvInfos);
    deleteAll(_GPUPrgDrvInfos);
    return true;
}

// The name is lowered, so case makes no difference: "Wood.TGA" with upload format 2 and mipmaps on
// gives "wood.tga@Fmt:2@MMp:On". The same name in another format gets a driver texture of its own.
std::string IDriver::buildTextureShareKey(const ITexture &texture)
{
    return toLower(texture.getShareName()) + toString("@Fmt:%d", texture.getUploadFormat()) +
           (texture.mipMapOn() ? "@MMp:On" : "@MMp:Off");
}

ITextureDrvInfos *IDriver::findSharedTexture(const ITexture &texture)
{
    if (!texture.supportSharing())
        return nullptr;
    const std::string key = buildTextureShareKey(texture);
    const auto shared = _SyncTexDrvInfos.access();
    const auto found = shared->find(key);
    return found != shared->end() ? found->second : nullptr;
}

bool IDriver::linkTexture(ITexture &texture, const std::function<ITextureDrvInfos *()> &create)
{
    CCountedPtr<ITextureDrvInfos> upload = findSharedTexture(texture);
    const bool linkedHere = texture.DrvLink && &texture.DrvLink->getDriver() == this;
    if (!texture.supportSharing() && linkedHere && !texture.getDriverTexture()->_Driver)
        return false;

    const bool isNew = !upload;
    if (isNew)
        upload = create();
    if (isNew && texture.supportSharing())
    {
        // The stored position lets the destructor erase the entry without rebuilding the key, and
        // _Driver marks the driver texture as being in the map.
        upload->_Position = _SyncTexDrvInfos.access()->emplace(buildTextureShareKey(texture), upload).first;
        upload->_Driver = this;
    }

    // A new link puts itself into the texture and the driver's list, so this pointer need not be
    // kept.
    CTextureDrvLink *link = linkedHere ? texture.DrvLink.get() : new CTextureDrvLink(*this, texture);
    link->DrvTexture = upload;
    return isNew;
}

bool IDriver::dropSharedTexture(const ITexture &texture)
{
    // Declared before upload and so released after it: if upload is the last reference, its entry
    // is erased while the map is still locked.
    const auto lock = _SyncTexDrvInfos.access();
    // Held so that it outlives the links that it is compared with.
    const CCountedPtr<ITextureDrvInfos> upload = findSharedTexture(texture);
    if (!upload)
        return false;
    for (auto next = _TexDrvShares.begin(); next != _TexDrvShares.end();)
    {
        // The iterator moves on before the deletion, because the link's destructor erases its own
        // list node.
        const CTextureDrvLink *link = *next++;
        if (link->DrvTexture.get() == upload.get())
            delete link;
    }
    return true;
}

void IDriver::unlinkTextureDrvInfos(ITextureDrvInfos::TMap::iterator position)
{
    _SyncTexDrvInfos.access()->erase(position);
}

void IDriver::setProgramConstant(TProgramKind kind, uint32 index, float x, float y, float z, float w)
{
    const float values[] = {x, y, z, w};
    setProgramConstantArray(kind, index, 1, values);
}

void IDriver::setProgramConstant(TProgramKind kind, uint32 index, const CVector &vector, float w)
{
    setProgramConstant(kind, index, vector.x, vector.y, vector.z, w);
}

void IDriver::setProgramConstant(TProgramKind kind, uint32 index, const CColorF &color)
{
    setProgramConstant(kind, index, color.R, color.G, color.B, color.A);
}

} // namespace KV3D
