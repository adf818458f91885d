#pragma once

#include "gl.h"

#include <string>
#include <string_view>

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

    struct CLoad
    {
        /// 0 when the GL refused the text.
        GLuint Name = 0;
        /// Where in the text the GL stopped, or -1.
        GLint ErrorPosition = -1;
        std::string Reason;
    };
    /// A new program of `target` (vertex or fragment) from an ARB text, left bound. A refused one is deleted again,
    /// and its error taken from the GL.
    CLoad loadProgram(GLenum target, std::string_view text) const;
};

} // namespace KV3D
