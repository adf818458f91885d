#include "driver_gl.h"
#include "vertex_program_translator.h"
#include "wyx/3d/driver/program.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace KV3D
{
namespace
{

/// The registers c[0] to c[95] of the engine's language.
constexpr uint32 ConstantCount = 96;

/// One program as this driver compiled it. The GL program belongs to the driver, which shares it among the programs
/// that have the same text.
class CGlProgram final : public IProgramDrvInfos
{
public:
    CGlProgram(CDriverGL &driver, GLuint name, const IProgram::CSource &source)
        : IProgramDrvInfos(driver), Driver(driver), Name(name), AddsSecondaryColor(writesSecondaryColor(source.Text)),
          _Parameters(source.ParamIndices)
    {
    }

    uint32 getUniformIndex(const std::string &name) const override
    {
        const auto found = _Parameters.find(name);
        return found != _Parameters.end() ? found->second : NoUniform;
    }

    const CDriverGL &Driver;
    const GLuint Name;
    /// Ours add o[COL1] to the primary colour, which the GL does in a program only with its colour sum on.
    const bool AddsSecondaryColor;

private:
    std::map<std::string, uint32> _Parameters;
};

CGlProgram *findCompiled(const IProgram &program, const CDriverGL &driver)
{
    auto *compiled = dynamic_cast<CGlProgram *>(program.DrvInfos.get());
    return compiled && &compiled->Driver == &driver ? compiled : nullptr;
}

bool hasExtension(std::string_view name)
{
    const auto *list = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    for (std::string_view rest = list ? list : ""; !rest.empty();)
    {
        const size_t end = std::min(rest.find(' '), rest.size());
        if (rest.substr(0, end) == name)
            return true;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

/// The line, from 1, that holds the character at `position`.
uint32 lineAt(std::string_view text, size_t position)
{
    return uint32(std::count(text.begin(), text.begin() + ptrdiff_t(std::min(position, text.size())), '\n')) + 1;
}

std::string nameOf(const IProgram::CSource &source)
{
    return source.DisplayName.empty() ? std::string("unnamed") : source.DisplayName;
}

/// A GL program of the translated text, or 0 with the reason logged.
GLuint loadTranslation(const CGlProgramFunctions &gl, const IProgram::CSource &source)
{
    const std::string name = nameOf(source);
    std::string translation;
    try
    {
        translation = translateVertexProgram(source.Text, name);
    }
    catch (const EVertexProgramText &error)
    {
        kvwarning("%s", error.what());
        return 0;
    }

    const CGlProgramFunctions::CLoad load = gl.loadProgram(GL_VERTEX_PROGRAM_ARB, translation);
    if (load.Name != 0)
        return load.Name;
    const uint32 line = lineAt(translation, size_t(std::max(load.ErrorPosition, 0)));
    kvwarning("The GL refuses vertex program \"%s\", line %u (line %u of its translation): %s", name.c_str(),
              findSourceLine(source.Text, line), line, load.Reason.c_str());
    return 0;
}

} // namespace

bool CGlProgramFunctions::load()
{
    const auto find = [](auto &entry, const char *name)
    { entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(CGlWindow::findGlFunction(name)); };
    find(genPrograms, "glGenProgramsARB");
    find(deletePrograms, "glDeleteProgramsARB");
    find(bindProgram, "glBindProgramARB");
    find(programString, "glProgramStringARB");
    find(programEnvParameter4fv, "glProgramEnvParameter4fvARB");
    if (genPrograms && deletePrograms && bindProgram && programString && programEnvParameter4fv)
        return true;
    *this = {};
    return false;
}

CGlProgramFunctions::CLoad CGlProgramFunctions::loadProgram(GLenum target, std::string_view text) const
{
    CLoad load;
    genPrograms(1, &load.Name);
    bindProgram(target, load.Name);
    programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &load.ErrorPosition);
    // A refusal also raises an error, which must not count against the frame.
    const GLenum error = glGetError();
    if (load.ErrorPosition == -1 && error == GL_NO_ERROR)
        return load;

    const auto *reason = reinterpret_cast<const char *>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    load.Reason = reason && *reason ? reason : "no reason given";
    deletePrograms(1, &load.Name);
    load.Name = 0;
    return load;
}

void CDriverGL::findVertexProgramSupport()
{
    _HasVertexPrograms = hasExtension("GL_ARB_vertex_program") && _ProgramGl.load();
}

void CDriverGL::findFragmentProgramSupport()
{
    _HasFragmentPrograms = hasExtension("GL_ARB_fragment_program") && (_ProgramGl.isLoaded() || _ProgramGl.load());
}

void CDriverGL::releaseVertexPrograms()
{
    // The window closes next, and the rest of the GL's state goes with it.
    if (_Window.isOpen())
        for (const auto &[text, name] : _CompiledTexts)
            if (name != 0)
                _ProgramGl.deletePrograms(1, &name);
    _CompiledTexts.clear();
    _BoundProgram = 0;
    _AttributeArrays = 0;
}

bool CDriverGL::supportVertexProgram(uint32 profile) const
{
    return profile == CVertexProgram::wyxvp && !shouldAvoidVertexPrograms();
}

bool CDriverGL::compileVertexProgram(CVertexProgram *program)
{
    if (!program || shouldAvoidVertexPrograms() || !_Window.isOpen())
        return false;
    if (findCompiled(*program, *this))
        return true;
    // Compiled by another driver, which compiles it again when it needs it.
    program->DrvInfos.kill();

    for (IProgram::CSource *source : program->getSources())
    {
        if (source->Profile != CVertexProgram::wyxvp)
            continue;
        auto compiled = _CompiledTexts.find(source->Text);
        if (compiled == _CompiledTexts.end())
        {
            compiled = _CompiledTexts.emplace(std::string(source->Text), loadTranslation(_ProgramGl, *source)).first;
            if (compiled->second != 0)
                kvdebug("Compiled vertex program \"%s\"", nameOf(*source).c_str());
            // Loading bound the new program.
            _ProgramGl.bindProgram(GL_VERTEX_PROGRAM_ARB, _BoundProgram);
        }
        if (compiled->second == 0)
            continue;
        program->DrvInfos = new CGlProgram(*this, compiled->second, *source);
        program->bindSource(source);
        return true;
    }
    return false;
}

bool CDriverGL::activeVertexProgram(CVertexProgram *program)
{
    // A caller goes on drawing when its program is refused, and that must be the fixed path, not the last program.
    const bool compiled = !program || compileVertexProgram(program);
    const CGlProgram *bound = program && compiled ? findCompiled(*program, *this) : nullptr;
    const GLuint name = bound ? bound->Name : 0;
    if (name != _BoundProgram)
    {
        if (name != 0)
            _ProgramGl.bindProgram(GL_VERTEX_PROGRAM_ARB, name);
        setGlEnabled(GL_VERTEX_PROGRAM_ARB, name != 0);
        setGlEnabled(GL_COLOR_SUM, bound && bound->AddsSecondaryColor);
        _BoundProgram = name;
    }
    return compiled;
}

void CDriverGL::setProgramConstantArray(TProgramKind kind, uint32 firstIndex, uint32 count, const float *values)
{
    if (kind != VertexProgram || !_Window.isOpen() || !_ProgramGl.isLoaded())
        return;
    kvassertMessage(firstIndex < ConstantCount && count <= ConstantCount - firstIndex,
                    "Vertex-program constants %u to %u are beyond the last, c[%u]", firstIndex, firstIndex + count - 1,
                    ConstantCount - 1);
    if (firstIndex >= ConstantCount)
        return;
    count = std::min(count, ConstantCount - firstIndex);
    for (uint32 index = 0; index < count; ++index, values += 4)
        _ProgramGl.programEnvParameter4fv(GL_VERTEX_PROGRAM_ARB, firstIndex + index, values);
}

} // namespace KV3D
