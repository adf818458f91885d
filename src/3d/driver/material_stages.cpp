/*
 * Edits the settings a material has per texture stage: how colours are combined, how coordinates
 * are addressed or generated, and which matrix transforms them. The texture environment setters
 * check the stage and then pack their values into one word per stage. Addressing modes and
 * matrices have to be enabled before they are set, since a flag tells whether they are in use.
 */
#include "wyx/3d/driver/material.h"
#include "wyx/misc/log/debug.h"

#include <cmath>
#include <numbers>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// The result is returned besides being asserted, so callers skip a bad stage even where the
// assertion lets them go on.
bool checkStage(uint32 stage)
{
    kvassert(stage < IDRV_MAT_MAXTEXTURES);
    return stage < IDRV_MAT_MAXTEXTURES;
}

} // namespace

// The result depends on the stage alone; the shader type is merely asserted. That is why
// setUpTintStages switches to Normal before it calls the setters.
bool CMaterial::checkTexEnvStage(uint32 stage) const
{
    kvassertAs(_ShaderType == Normal, "_ShaderType==CMaterial::Normal");
    kvassertAs(stage < IDRV_MAT_MAXTEXTURES, "stage<IDRV_MAT_MAXTEXTURES");
    return stage < IDRV_MAT_MAXTEXTURES;
}

void CMaterial::setTexEnvField(uint32 stage, CTexEnv::TField field, uint32 value)
{
    if (!checkTexEnvStage(stage))
        return;
    _TexEnvs[stage].set(field, value);
    _Touched |= TouchedTexEnv;
}

void CMaterial::setTexEnvArgument(uint32 stage, CTexEnv::TField sourceField, TTexSource source, TTexOperand oper)
{
    if (!checkTexEnvStage(stage))
        return;
    // Fields beyond OpAlpha belong to the alpha half, where an operand has to be an alpha one.
    if (sourceField > CTexEnv::OpAlpha)
        kvassertAs(oper == SrcAlpha || oper == InvSrcAlpha, "oper==SrcAlpha || oper==InvSrcAlpha");

    // An argument's operand follows its source in the word.
    _TexEnvs[stage].set(sourceField, static_cast<uint32>(source));
    // The step of 2 from source to operand must hold for all six arguments, so the order of TField
    // can't be changed freely.
    _TexEnvs[stage].set(CTexEnv::TField(sourceField + 2), oper);
    _Touched |= TouchedTexEnv;
}

void CMaterial::texEnvOpRGB(uint32 stage, TTexOperator op)
{
    setTexEnvField(stage, CTexEnv::OpRGB, static_cast<uint32>(op));
}

void CMaterial::texEnvArg0RGB(uint32 stage, TTexSource source, TTexOperand oper)
{
    setTexEnvArgument(stage, CTexEnv::SrcArg0RGB, source, oper);
}

void CMaterial::texEnvArg1RGB(uint32 stage, TTexSource source, TTexOperand oper)
{
    setTexEnvArgument(stage, CTexEnv::SrcArg1RGB, source, oper);
}

void CMaterial::texEnvArg2RGB(uint32 stage, TTexSource source, TTexOperand oper)
{
    setTexEnvArgument(stage, CTexEnv::SrcArg2RGB, source, oper);
}

void CMaterial::texEnvOpAlpha(uint32 stage, TTexOperator op)
{
    setTexEnvField(stage, CTexEnv::OpAlpha, static_cast<uint32>(op));
}

void CMaterial::texEnvArg0Alpha(uint32 stage, TTexSource source, TTexOperand oper)
{
    setTexEnvArgument(stage, CTexEnv::SrcArg0Alpha, source, oper);
}

void CMaterial::texEnvArg1Alpha(uint32 stage, TTexSource source, TTexOperand oper)
{
    setTexEnvArgument(stage, CTexEnv::SrcArg1Alpha, source, oper);
}

void CMaterial::texEnvArg2Alpha(uint32 stage, TTexSource source, TTexOperand oper)
{
    setTexEnvArgument(stage, CTexEnv::SrcArg2Alpha, source, oper);
}

void CMaterial::texConstantColor(uint32 stage, CRGBA color)
{
    if (checkTexEnvStage(stage))
        change(_TexEnvs[stage].ConstantColor, color, TouchedTexEnv);
}

// Replaces operators and arguments of a stage in one go. The constant colour is kept outside the
// word and stays as it was.
void CMaterial::setTexEnvMode(uint32 stage, uint32 word)
{
    if (checkTexEnvStage(stage))
        change(_TexEnvs[stage].Word, word, TouchedTexEnv);
}

uint32 CMaterial::getTexEnvMode(uint32 stage) const
{
    // A stage out of range yields the default word, so the operator getters still have something
    // valid to decode.
    return checkTexEnvStage(stage) ? _TexEnvs[stage].Word : CTexEnv().Word;
}

CMaterial::TTexOperator CMaterial::getTexEnvOpRGB(uint32 stage) const
{
    return TTexOperator(CTexEnv{getTexEnvMode(stage)}.get(CTexEnv::OpRGB));
}

CMaterial::TTexOperator CMaterial::getTexEnvOpAlpha(uint32 stage) const
{
    return TTexOperator(CTexEnv{getTexEnvMode(stage)}.get(CTexEnv::OpAlpha));
}

void CMaterial::enableTexAddrMode(bool on)
{
    // The modes are reset just on the change from off to on. Enabling again keeps those already
    // set.
    if (on && !texAddrEnabled())
        _TexAddrMode = {};
    setFlag(IDRV_MAT_TEX_ADDR, on, 0);
}

bool CMaterial::checkAddressingStage(uint32 stage) const
{
    kvassert(_Flags & IDRV_MAT_TEX_ADDR);
    return checkStage(stage);
}

void CMaterial::setTexAddressingMode(uint32 stage, uint8 mode)
{
    kvassert(mode < TexAddrCount);
    if (checkAddressingStage(stage))
        _TexAddrMode[stage] = mode;
}

uint8 CMaterial::getTexAddressingMode(uint32 stage) const
{
    return checkAddressingStage(stage) ? _TexAddrMode[stage] : 0;
}

void CMaterial::setTexCoordGen(uint32 stage, bool on)
{
    // The stages have adjacent flag bits, so stage 2 uses the first one shifted by two.
    if (checkStage(stage))
        setFlag(IDRV_MAT_TEX_COORD_GEN << stage, on, TouchedTexCoordGen);
}

bool CMaterial::getTexCoordGen(uint32 stage) const
{
    return checkStage(stage) && hasFlag(IDRV_MAT_TEX_COORD_GEN << stage);
}

void CMaterial::setTexCoordGenMode(uint32 stage, uint32 mode)
{
    if (stage >= IDRV_MAT_MAXTEXTURES)
        return;
    // Each stage has two bits. Setting mode 2 for stage 1 in a word of 1 clears bits 2 and 3, then
    // adds 2 << 2, which gives 9. Higher bits of the mode are cut off so they can't reach the next
    // stage.
    const uint32 others = _TexCoordGenMode & ~(3u << 2 * stage);
    change(_TexCoordGenMode, static_cast<uint16>(others | (mode & 3) << 2 * stage), TouchedTexCoordGen);
}

uint32 CMaterial::getTexCoordGenMode(uint32 stage) const
{
    // The shift binds tighter than the mask: 9 >> 2 & 3 gives 2 for stage 1.
    return stage < IDRV_MAT_MAXTEXTURES ? _TexCoordGenMode >> 2 * stage & 3 : 0;
}

void CMaterial::enableUserTexMat(uint32 stage, bool on)
{
    if (!checkStage(stage))
        return;
    // The flag must change before the resize, which asks whether a stage still needs a matrix.
    // When the last one is switched off, the matrices go together.
    setFlag(IDRV_MAT_USER_TEX_MAT << stage, on, 0);
    _TexUserMat.resize(hasFlag(IDRV_MAT_ANY_USER_TEX_MAT) ? IDRV_MAT_MAXTEXTURES : 0);
    // Enabling a stage that is already on also resets its matrix.
    if (on)
        _TexUserMat[stage].identity();
}

bool CMaterial::isUserTexMatEnabled(uint32 stage) const
{
    // The check for an empty list matters while loading, when the flags are read but the matrices
    // are not yet allocated.
    return checkStage(stage) && hasFlag(IDRV_MAT_USER_TEX_MAT << stage) && !_TexUserMat.empty();
}

void CMaterial::setUserTexMat(uint32 stage, const CMatrix &matrix)
{
    kvassert(isUserTexMatEnabled(stage));
    if (stage < _TexUserMat.size())
        _TexUserMat[stage] = matrix;
}

const CMatrix &CMaterial::getUserTexMat(uint32 stage) const
{
    // Without a matrix the caller gets identity and can use the result unchecked.
    return isUserTexMatEnabled(stage) ? _TexUserMat[stage] : CMatrix::Identity;
}

void CMaterial::decompUserTexMat(uint32 stage, float &uTrans, float &vTrans, float &wRot, float &uScale,
                                 float &vScale) const
{
    kvassert(isUserTexMatEnabled(stage));

    // The parameters are those of the modelling tools, whose V axis points up.
    CMatrix flipV;
    flipV.setRot(CVector::I, -CVector::J, CVector::K);
    // The flip maps v to 1 - v, so 0.25 becomes 0.75. It is its own inverse and can stand on both
    // sides of the product.
    flipV.setPos(CVector::J);
    const CMatrix matrix = flipV * getUserTexMat(stage) * flipV;

    const CVector i = matrix.getI();
    const CVector j = matrix.getJ();
    // The scale is applied after the rotation, so it is the length of a row, not of an axis. A
    // quarter turn with u scale 2 has i.x 0 and j.x -2, which gives 2.
    uScale = std::sqrt(i.x * i.x + j.x * j.x);
    vScale = std::sqrt(i.y * i.y + j.y * j.y);

    // The first axis is the rotation's cosine and sine, scaled by each axis's own scale.
    const float cosine = uScale > 0 ? i.x / uScale : i.x;
    const float sine = vScale > 0 ? i.y / vScale : i.y;
    const float angle = std::atan2(sine, cosine);
    // Moves the angle from the range of atan2 to one from 0 to two pi: -pi/2 becomes 3pi/2.
    wRot = angle < 0 ? angle + 2 * std::numbers::pi_v<float> : angle;

    CMatrix axes;
    axes.setRot(i, j, matrix.getK());
    const CVector center(0.5f, 0.5f, 0);
    // Rotation and scale act about the middle of the texture, so their share of the position is
    // taken out first. Without either, a position of (0.25, 0) gives the offset (0.25, 0) and a
    // uTrans of -0.25.
    const CVector offset = center + axes.inverted().mulVector(matrix.getPos() - center);
    uTrans = -offset.x;
    vTrans = -offset.y;
}

} // namespace KV3D
