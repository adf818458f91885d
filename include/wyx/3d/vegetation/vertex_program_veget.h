#pragma once

#include "wyx/3d/driver/program.h"
#include "wyx/3d/vegetation/vegetable_wind.h"

#include <array>

namespace KV3D
{

class IDriver;

/// Bends the plants of one pass in the wind, lights or fades them, and projects them.
class CVertexProgramVeget : public CVertexProgram
{
public:
    /// Where the driver wants each constant.
    struct CIndices
    {
        uint32 ProgramConstants0, DirectionalLight, ViewCenter, NegInvTransDist, AngleAxis, Wind;
        uint32 CosCoeff0, CosCoeff1, CosCoeff2, QuatConstants, PiConstants, LUTSize;
        std::array<uint32, CVegetableWind::TableSize> LUT;
    };

    CVertexProgramVeget(uint32 rdrPass, bool fogEnabled);

    void buildInfo() override;

    /// The program must be active, and the model matrix a translation to `viewCenter`.
    void loadConstants(IDriver &driver, const CVegetableWind &wind, const CVector &lightDirection,
                       const CVector &viewCenter, bool withFog) const;

private:
    CIndices m_Idx{};
};

} // namespace KV3D
