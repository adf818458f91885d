/*
 * Ties driver-side objects to their driver. Buffer infos, material infos, program infos and
 * texture links join a list of the driver when constructed and leave it when destroyed, while a
 * driver texture leaves the share map if it was put there. The driver must outlive them, because
 * the destructors call it.
 */
#include "wyx/3d/driver/driver_infos.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/texture/texture.h"

namespace KV3D
{

namespace
{

// A std::list position stays valid while other elements come and go, so it can be kept for the
// later removal.
template <class T>
typename std::list<T *>::iterator append(std::list<T *> &list, T *element)
{
    return list.insert(list.end(), element);
}

/// The data may still be with another driver, or have been lost with one.
void attach(IBufferDrvInfos *infos, CDriverBuffer &buffer)
{
    // This must precede the assignment, because it deletes whatever infos the buffer points to at
    // that moment.
    buffer.releaseDriverCopy();
    buffer.DrvInfos = infos;
}

} // namespace

IVBDrvInfos::IVBDrvInfos(IDriver &driver, CVertexBuffer &buffer)
    : VertexBufferPtr(&buffer), _Driver(driver), _Position(append(driver._VBDrvInfos, this))
{
    attach(this, buffer);
}

IVBDrvInfos::~IVBDrvInfos()
{
    _Driver.unlinkVBDrvInfos(_Position);
}

IIBDrvInfos::IIBDrvInfos(IDriver &driver, CIndexBuffer &buffer)
    : IndexBufferPtr(&buffer), _Driver(driver), _Position(append(driver._IBDrvInfos, this))
{
    attach(this, buffer);
}

IIBDrvInfos::~IIBDrvInfos()
{
    _Driver.unlinkIBDrvInfos(_Position);
}

IMaterialDrvInfos::IMaterialDrvInfos(IDriver &driver) : _Driver(driver), _Position(append(driver._MatDrvInfos, this)) {}

IMaterialDrvInfos::~IMaterialDrvInfos()
{
    _Driver.unlinkMatDrvInfos(_Position);
}

IProgramDrvInfos::IProgramDrvInfos(IDriver &driver) : _Driver(driver), _Position(append(driver._GPUPrgDrvInfos, this))
{
}

IProgramDrvInfos::~IProgramDrvInfos()
{
    _Driver.unlinkGPUPrgDrvInfos(_Position);
}

ITextureDrvInfos::~ITextureDrvInfos()
{
    // Unset for a driver texture that never entered the share map, which has no entry to erase.
    if (_Driver)
        _Driver->unlinkTextureDrvInfos(_Position);
}

CTextureDrvLink::CTextureDrvLink(IDriver &driver, ITexture &texture)
    : _Driver(driver), _Position(append(driver._TexDrvShares, this)), _Texture(&texture)
{
    // Called while DrvLink still has its former value.
    texture.releaseDriverSetup();
    texture.DrvLink = this;
}

CTextureDrvLink::~CTextureDrvLink()
{
    _Driver.unlinkTextureDrvLink(_Position);
}

} // namespace KV3D
