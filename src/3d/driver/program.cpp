/*
 * Keeps the sources of a program, the one bound, and where its built-in uniforms are found.
 * Sources are added first; bindSource then makes one current and looks up the built-in names
 * through DrvInfos. Without that driver data the lookups give NoUniform.
 */
#include "wyx/3d/driver/program.h"

#include "wyx/misc/log/debug.h"

#include <utility>

namespace KV3D
{

namespace
{

// The names must follow the order of the built-in enumeration, as their position is the index. A
// missing one would leave a null pointer, from which bindSource can't make a string.
constexpr std::array<const char *, IProgram::NumBuiltIns> BuiltInNames = {"modelView",
                                                                          "modelViewInverse",
                                                                          "modelViewTranspose",
                                                                          "modelViewInverseTranspose",
                                                                          "projection",
                                                                          "projectionInverse",
                                                                          "projectionTranspose",
                                                                          "projectionInverseTranspose",
                                                                          "modelViewProjection",
                                                                          "modelViewProjectionInverse",
                                                                          "modelViewProjectionTranspose",
                                                                          "modelViewProjectionInverseTranspose",
                                                                          "fog"};

} // namespace

void IProgram::CSource::setSourceText(std::string text)
{
    _OwnedText = std::move(text);
    // Taken from the member, since the parameter has been moved from.
    Text = _OwnedText;
}

IProgram::IProgram()
{
    _BuiltInIndexes.fill(IProgramDrvInfos::NoUniform);
}

IProgram::~IProgram()
{
    DrvInfos.kill();
}

uint32 IProgram::addSource(CSource *source)
{
    // Sources can be added until one is bound. The result is the position in the list, 0 for the
    // first.
    kvassert(!m_Source);
    _Sources.emplace_back(source);
    return static_cast<uint32>(_Sources.size() - 1);
}

void IProgram::bindSource(CSource *source)
{
    m_Source = source;
    for (uint32 uniform = 0; uniform < NumBuiltIns; ++uniform)
        _BuiltInIndexes[uniform] = getUniformIndex(BuiltInNames[uniform]);
    // This runs last, when both the source and the uniform indexes are in place.
    buildInfo();
}

uint32 IProgram::getUniformIndex(const std::string &name) const
{
    return DrvInfos ? DrvInfos->getUniformIndex(name) : IProgramDrvInfos::NoUniform;
}

CVertexProgram::CVertexProgram(std::string text)
{
    // The counted pointer owns the new source until addSource has stored it.
    const KVMISC::CCountedPtr<CSource> source = new CSource;
    source->Profile = wyxvp;
    source->setSourceText(std::move(text));
    addSource(source);
}

} // namespace KV3D
