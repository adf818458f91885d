/*
 * Gives the failures of loading a driver their own exception types under one base, so that a
 * caller can catch a single cause, or `EDru` for all of them. A macro that is undefined again at
 * the end makes the classes, each with a fixed message and a constructor without arguments.
 */
#pragma once

#include "wyx/misc/runtime/exception.h"

#include <string>

namespace KV3D
{

/// A driver could not be loaded.
struct EDru : KVMISC::Exception
{
    explicit EDru(const std::string &reason) : Exception(reason) {}
};

// Leaves out the final semicolon, which each use supplies. The class is a struct, so it inherits
// publicly and a handler for `EDru` catches it.
#define KV3D_DRIVER_ERROR(Class, message)                                                                              \
    struct Class : EDru                                                                                                \
    {                                                                                                                  \
        Class() : EDru(message) {}                                                                                     \
    }

KV3D_DRIVER_ERROR(EDruOpenglDriverNotFound, "wyx_drv_opengl_win not found");
KV3D_DRIVER_ERROR(EDruOpenglDriverCorrupted, "Can't get KV3D_createIDriverInstance from wyx_drv_opengl_win (Bad dll?)");
KV3D_DRIVER_ERROR(EDruOpenglDriverOldVersion, "wyx_drv_opengl_win is a too old version. Ask for a more recent file");
// The opposite mismatch to the class above: here the library is the newer side.
KV3D_DRIVER_ERROR(EDruOpenglDriverUnknownVersion, "wyx_drv_opengl_win is more recent than the application");
KV3D_DRIVER_ERROR(EDruOpenglDriverCantCreateDriver, "wyx_drv_opengl_win can't create driver");

// The other failures of this driver are reported with the OpenGL classes.
KV3D_DRIVER_ERROR(EDruOpenglEsDriverNotFound, "wyx_drv_opengles_win not found");
// A handler for an OpenGL ES version mismatch has to name the OpenGL class, since only two
// failures have ES types.
KV3D_DRIVER_ERROR(EDruOpenglEsDriverCantCreateDriver, "wyx_drv_opengles_win can't create driver");

// Direct3D has the full set of five, related to the OpenGL classes only through `EDru`.
KV3D_DRIVER_ERROR(EDruDirect3dDriverNotFound, "wyx_drv_direct3d_win not found");
KV3D_DRIVER_ERROR(EDruDirect3dDriverCorrupted,
                  "Can't get KV3D_createIDriverInstance from wyx_drv_direct3d_win (Bad dll?)");
KV3D_DRIVER_ERROR(EDruDirect3dDriverOldVersion,
                  "wyx_drv_direct3d_win is a too old version. Ask for a more recent file");
KV3D_DRIVER_ERROR(EDruDirect3dDriverUnknownVersion, "wyx_drv_direct3d_win is more recent than the application");
KV3D_DRIVER_ERROR(EDruDirect3dDriverCantCreateDriver, "wyx_drv_direct3d_win can't create driver");

#undef KV3D_DRIVER_ERROR

} // namespace KV3D
