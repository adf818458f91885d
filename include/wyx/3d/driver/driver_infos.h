#pragma once

#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/types.h"

#include <list>
#include <map>
#include <string>

// The driver's side of each resource. An object enters its driver's list when it is built and leaves it when it is
// deleted, which either side may do: the resource only observes it, and IDriver::release deletes what is left.
namespace KV3D
{

class CIndexBuffer;
class CVertexBuffer;
class IDriver;
class ITexture;

/// The driver's copy of a vertex or index buffer.
class IBufferDrvInfos : public KVMISC::CRefCount
{
public:
    /// Returns the address of element 0 whatever the range, which is in bytes for vertices and in indices for indices.
    virtual uint8 *lock(uint32 first, uint32 last, bool readOnly) = 0;
    virtual void unlock(uint32 first, uint32 last) = 0;

    /// Clears the pointer back to a buffer that is about to delete this copy.
    virtual void forgetBuffer() = 0;
};

/// A subclass whose copy is readable calls `setLocation(NotResident)` on `VertexBufferPtr`, if set, in its destructor,
/// so that the data outlives the driver.
class IVBDrvInfos : public IBufferDrvInfos
{
public:
    using TList = std::list<IVBDrvInfos *>;

    /// Becomes the buffer's `DrvInfos`.
    IVBDrvInfos(IDriver &driver, CVertexBuffer &buffer);
    IVBDrvInfos(const IVBDrvInfos &) = delete;
    ~IVBDrvInfos() override;

    void forgetBuffer() final { VertexBufferPtr.release(); }

    KVMISC::CWeakRefPtr<CVertexBuffer> VertexBufferPtr;

private:
    IDriver &_Driver;
    TList::iterator _Position;
};

/// As IVBDrvInfos, for an index buffer.
class IIBDrvInfos : public IBufferDrvInfos
{
public:
    using TList = std::list<IIBDrvInfos *>;

    IIBDrvInfos(IDriver &driver, CIndexBuffer &buffer);
    IIBDrvInfos(const IIBDrvInfos &) = delete;
    ~IIBDrvInfos() override;

    void forgetBuffer() final { IndexBufferPtr.release(); }

    KVMISC::CWeakRefPtr<CIndexBuffer> IndexBufferPtr;

private:
    IDriver &_Driver;
    TList::iterator _Position;
};

class IMaterialDrvInfos : public KVMISC::CRefCount
{
public:
    using TList = std::list<IMaterialDrvInfos *>;

    explicit IMaterialDrvInfos(IDriver &driver);
    IMaterialDrvInfos(const IMaterialDrvInfos &) = delete;
    ~IMaterialDrvInfos() override;

private:
    IDriver &_Driver;
    TList::iterator _Position;
};

/// A compiled GPU program.
class IProgramDrvInfos : public KVMISC::CRefCount
{
public:
    using TList = std::list<IProgramDrvInfos *>;

    static constexpr uint32 NoUniform = 0xFFFFFFFF;

    explicit IProgramDrvInfos(IDriver &driver);
    IProgramDrvInfos(const IProgramDrvInfos &) = delete;
    ~IProgramDrvInfos() override;

    /// `NoUniform` for a name that the program lacks.
    virtual uint32 getUniformIndex(const std::string &name) const = 0;

private:
    IDriver &_Driver;
    TList::iterator _Position;
};

/// One uploaded texture. Only the links that use it own it.
class ITextureDrvInfos : public KVMISC::CRefCount
{
public:
    using TMap = std::map<std::string, ITextureDrvInfos *>;

    ITextureDrvInfos() = default;
    ITextureDrvInfos(const ITextureDrvInfos &) = delete;
    ~ITextureDrvInfos() override;

    /// Bytes of video memory.
    virtual uint32 getMemoryUsage() const = 0;

private:
    friend class IDriver;

    /// Null for a texture that is not in the map of shared textures.
    IDriver *_Driver = nullptr;
    TMap::iterator _Position;
};

/// Ties a texture to its upload, which textures with the same share key have in common.
class CTextureDrvLink final : public KVMISC::CRefCount
{
public:
    using TList = std::list<CTextureDrvLink *>;

    /// Becomes the texture's `DrvLink`.
    CTextureDrvLink(IDriver &driver, ITexture &texture);
    CTextureDrvLink(const CTextureDrvLink &) = delete;
    ~CTextureDrvLink() override;

    ITexture *getTexture() const { return _Texture; }
    IDriver &getDriver() const { return _Driver; }

    KVMISC::CCountedPtr<ITextureDrvInfos> DrvTexture;

private:
    IDriver &_Driver;
    TList::iterator _Position;
    ITexture *_Texture;
};

} // namespace KV3D
