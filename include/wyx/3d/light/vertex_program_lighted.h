#pragma once

#include "wyx/3d/driver/program.h"

#include <array>

namespace KV3D
{

/// The sun and three point lights.
inline constexpr uint32 MaxVPLight = 4;

/// A vertex program that includes the lighting fragment of CRenderTrav::getLightVPFragmentWyxVP.
class CVertexProgramLighted : public CVertexProgram
{
public:
    static constexpr uint32 Unset = ~uint32{0};

    struct CFeatures
    {
        uint32 NumActivePointLights = 0;
        bool SupportSpecular = false;
        bool Normalize = false;
        /// The first constant that the fragment uses.
        uint32 ConstantStart = 0;
    };

    /// Constant registers. Entry 0 of the arrays is the sun.
    struct CIndexes
    {
        uint32 Ambient = Unset;
        std::array<uint32, MaxVPLight> Diffuse{Unset, Unset, Unset, Unset};
        std::array<uint32, MaxVPLight> Specular{Unset, Unset, Unset, Unset};
        std::array<uint32, MaxVPLight> DirOrPos{Unset, Unset, Unset, Unset};
        uint32 EyePosition = Unset;
        uint32 DiffuseAlpha = Unset;
    };

    explicit CVertexProgramLighted(const CFeatures &features) : _Features(features) {}

    const CFeatures &getLightingFeatures() const { return _Features; }
    /// Unset until the program is compiled.
    const CIndexes &getLightingIndexes() const { return m_IdxLighted; }

    /// Overrides call it.
    void buildInfo() override;

private:
    CFeatures _Features;
    CIndexes m_IdxLighted;
};

} // namespace KV3D
