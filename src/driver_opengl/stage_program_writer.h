#pragma once

#include "wyx/3d/driver/material.h"

#include <array>
#include <string>

namespace KV3D
{

/// What one texture stage does in a fragment program that runs the four stages in order.
struct CProgramStage
{
    bool Textured = false;
    bool Cube = false;
    /// Its coordinates move by the (du, dv) that the stage before read, through this stage's matrix.
    bool OffsetByPrevious = false;
    /// Its texel is a (du, dv) for the next stage, and the colour passes it unchanged.
    bool FeedsNext = false;
    CTexEnv Environment;
};

/// Program environment parameter `s` of a stage program holds stage s's 2 x 2 offset matrix, by rows in x y z w;
/// parameter `StageConstantParameter` + s holds stage s's constant colour.
constexpr uint32 StageConstantParameter = 4;

/// The text of an ARB fragment program that starts from the primary colour and combines the stages as the fixed
/// pipeline does, with linear fog when `fog` is set. A (du, dv) is stored as a byte biased by 128, from -128/127 to 1.
std::string writeStageProgram(const std::array<CProgramStage, IDRV_MAT_MAXTEXTURES> &stages, bool fog);

} // namespace KV3D
