#pragma once

#include "gl.h"

namespace KV3D
{

/// The entry points of ARB vertex programs, which OpenGL's library does not export. Its generic attributes are those
/// of OpenGL 2, which it does.
struct CGlProgramFunctions
{
    PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC programEnvParameter4fv = nullptr;

    /// From the current context. False, with all of them null, when one is missing.
    bool load();
    bool isLoaded() const { return genPrograms != nullptr; }
};

} // namespace KV3D
