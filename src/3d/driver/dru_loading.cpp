/*
 * Loads a driver library by name at run time and has it create an IDriver. The public functions
 * run the same steps and differ in the library name and in the exceptions thrown. The checks go
 * from the library to its entry point, its version and the created object, so the exception tells
 * how far loading got.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/dru_errors.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/dynamic_library.h"

namespace KV3D
{

namespace
{

template <class ENotFound, class ECorrupted, class EOldVersion, class EUnknownVersion, class ECantCreate>
IDriver *loadDriver(const char *baseName)
{
    // Not owned: the driver's code must outlive this function.
    KVMISC::CLibrary library;
    if (!library.loadLibrary(baseName, true, true, false))
        throw ENotFound();
    kvinfo("Using the library '%s' that is in the directory: '%s'", baseName, library.getLibFileName().c_str());

    // Looked up before the version, so a library without this entry point counts as corrupted
    // whatever version it has.
    const auto create = reinterpret_cast<IDriver *(*)()>(library.getSymbolAddress("KV3D_createIDriverInstance"));
    if (!create)
        throw ECorrupted();

    // A library that doesn't export its version skips the check. Otherwise the version must match
    // exactly: a lower one is old, a higher one unknown.
    if (const auto getVersion = reinterpret_cast<uint32 (*)()>(library.getSymbolAddress("KV3D_interfaceVersion")))
    {
        const uint32 version = getVersion();
        if (version < IDriver::InterfaceVersion)
            throw EOldVersion();
        if (version > IDriver::InterfaceVersion)
            throw EUnknownVersion();
    }

    IDriver *driver = create();
    if (!driver)
        throw ECantCreate();
    return driver;
}

} // namespace

IDriver *CDRU::createGlDriver()
{
    return loadDriver<EDruOpenglDriverNotFound, EDruOpenglDriverCorrupted, EDruOpenglDriverOldVersion,
                      EDruOpenglDriverUnknownVersion, EDruOpenglDriverCantCreateDriver>("wyx_drv_opengl_win");
}

IDriver *CDRU::createGlEsDriver()
{
    // The corrupted and version exceptions are those of createGlDriver, so a handler can't tell
    // the two drivers apart by them.
    return loadDriver<EDruOpenglEsDriverNotFound, EDruOpenglDriverCorrupted, EDruOpenglDriverOldVersion,
                      EDruOpenglDriverUnknownVersion, EDruOpenglEsDriverCantCreateDriver>("wyx_drv_opengles_win");
}

IDriver *CDRU::createD3DDriver()
{
    return loadDriver<EDruDirect3dDriverNotFound, EDruDirect3dDriverCorrupted, EDruDirect3dDriverOldVersion,
                      EDruDirect3dDriverUnknownVersion, EDruDirect3dDriverCantCreateDriver>("wyx_drv_direct3d_win");
}

} // namespace KV3D
