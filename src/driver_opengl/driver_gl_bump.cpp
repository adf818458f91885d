/*
 * Lets the texture stages of a material displace one another's coordinates, through a fragment
 * program written for them. The setters only store matrices; bindOffsetStages, at draw time,
 * describes the stages, takes the program from a cache keyed by its text and uploads the
 * parameters. When it returns false, the draw code binds the stages for the fixed pipeline
 * instead. _StageProgramOn remembers between draws whether such a program is still enabled.
 */
#include "driver_gl.h"
#include "stage_program_writer.h"
#include "wyx/misc/log/debug.h"

#include <utility>

namespace KV3D
{
namespace
{

using TOperator = CMaterial::TTexOperator;

/// Addressing modes: a plain fetch, and one offset by the (du, dv) of the stage before.
constexpr uint8 FetchAddressing = 1;
constexpr uint8 OffsetAddressing = 4;

bool isBumpEnvironment(const CTexEnv &environment)
{
    return TOperator(environment.get(CTexEnv::OpRGB)) == TOperator::Operator8;
}

} // namespace

CTexEnv CDriverGL::makeWaterStage(uint32 stage)
{
    CTexEnv environment;
    if (stage < 2)
        environment.set(CTexEnv::OpRGB, uint32(TOperator::Operator8));
    if (stage == 2)
    {
        environment.set(CTexEnv::OpRGB, uint32(TOperator::Replace));
        environment.set(CTexEnv::OpAlpha, uint32(TOperator::Replace));
    }
    return environment;
}

bool CDriverGL::supportTexEnvOperator8AtStage(uint32 stage) const
{
    // A bump stage moves the coordinates of the stage after it, so the last stage cannot be one.
    return _HasFragmentPrograms && stage + 1 < IDRV_MAT_MAXTEXTURES;
}

bool CDriverGL::supportTextureAddrMode(uint8 mode) const
{
    return _HasFragmentPrograms && (mode == FetchAddressing || mode == OffsetAddressing);
}

void CDriverGL::setTexEnvOperator8Matrix(uint32 stage, const std::array<float, 4> &matrix)
{
    if (stage < _BumpMatrices.size())
        _BumpMatrices[stage] = matrix;
}

// The index is the stage that gets displaced, whereas the bump matrix above is indexed by the
// stage that supplies the offset.
void CDriverGL::setTextureOffsetMatrix(uint32 stage, const std::array<float, 4> &matrix)
{
    if (stage < _AddressingMatrices.size())
        _AddressingMatrices[stage] = matrix;
}

void CDriverGL::releaseFragmentPrograms()
{
    // Names are deleted only while their window is open; the cache is emptied either way. A 0
    // marks a text that the GL refused.
    if (_Window.isOpen())
        for (const auto &[text, name] : _StagePrograms)
            if (name != 0)
                _ProgramGl.deletePrograms(1, &name);
    _StagePrograms.clear();
    _StageProgramOn = false;
}

bool CDriverGL::bindOffsetStages(bool water)
{
    const bool combines = combinesStages(_Material);
    std::array<CProgramStage, IDRV_MAT_MAXTEXTURES> stages;
    std::array<bool, IDRV_MAT_MAXTEXTURES> offsetAddressed{};
    for (uint32 stage = 0; stage < stages.size(); ++stage)
    {
        stages[stage].Environment = water ? makeWaterStage(stage) : _Material.getTexEnv(stage);
        offsetAddressed[stage] =
            !water && _Material.texAddrEnabled() && _Material.getTexAddressingMode(stage) == OffsetAddressing;
    }
    // The last stage feeds nothing; checking that first also keeps offsetAddressed[stage + 1]
    // inside the array.
    const auto feedsNext = [&](uint32 stage) {
        return stage + 1 < stages.size() &&
               (isBumpEnvironment(stages[stage].Environment) || offsetAddressed[stage + 1]);
    };
    bool offsets = false;
    for (uint32 stage = 0; _HasFragmentPrograms && (water || combines) && stage < stages.size(); ++stage)
        offsets =
            offsets || (_Material.getTexture(stage) && (feedsNext(stage) || (stage > 0 && offsetAddressed[stage])));
    // Goes off before any return, or the last draw's program would override the fixed stages that
    // the caller binds on false.
    if (std::exchange(_StageProgramOn, false))
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
    if (!offsets)
        return false;

    // Runs upwards because each stage reads the FeedsNext of the one before. A stage whose texture
    // fails to bind feeds nothing, so the next one gets no offset.
    for (uint32 stage = 0; stage < stages.size(); ++stage)
    {
        CProgramStage &described = stages[stage];
        ITexture *texture = _Material.getTexture(stage);
        described.Textured = bindStage(stage, texture, described.Environment, water ? stage : _StageUVSets[stage]);
        described.Cube = described.Textured && texture->isTextureCube();
        described.FeedsNext = described.Textured && feedsNext(stage);
        if (stage > 0 && stages[stage - 1].FeedsNext)
            described.OffsetByPrevious = described.Textured;
    }

    const GLuint program = findStageProgram(writeStageProgram(stages, _FogEnabled));
    if (program == 0)
        return false;
    _ProgramGl.bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    _StageProgramOn = true;
    // Uploaded at every draw: these parameters belong to the target, not to one program, and
    // per-pixel lighting overwrites 0 and 1. Stage 2 takes _BumpMatrices[1] unless it is
    // offset-addressed; stage 0 has none before it and takes entry 0.
    for (uint32 stage = 0; stage < stages.size(); ++stage)
    {
        // Offset addressing takes its own matrix; the bump environment moves the next stage by its matrix.
        const std::array<float, 4> &matrix =
            offsetAddressed[stage] ? _AddressingMatrices[stage] : _BumpMatrices[stage > 0 ? stage - 1 : 0];
        _ProgramGl.programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, stage, matrix.data());
        _ProgramGl.programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, StageConstantParameter + stage,
                                          toGlColor(stages[stage].Environment.ConstantColor).data());
    }
    return true;
}

// A refused text is cached as 0 too, so it is compiled and reported once, and later draws fall
// back at once.
GLuint CDriverGL::findStageProgram(const std::string &text)
{
    auto found = _StagePrograms.find(text);
    if (found == _StagePrograms.end())
    {
        const CGlProgramFunctions::CLoad load = _ProgramGl.loadProgram(GL_FRAGMENT_PROGRAM_ARB, text);
        if (load.Name == 0)
            kvwarning("The GL refuses the fragment program of a material's stages at character %d: %s",
                      load.ErrorPosition, load.Reason.c_str());
        found = _StagePrograms.emplace(text, load.Name).first;
    }
    return found->second;
}

} // namespace KV3D
