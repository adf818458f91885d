#pragma once

#include "wyx/3d/driver/program.h"

namespace KV3D
{

/// Gives flat water the coordinates of its two bump maps, of its reflection and perhaps of its diffuse map.
class CVertexProgramWaterVPNoWave : public CVertexProgram
{
public:
    /// Known once the driver has compiled the program.
    struct CIndices
    {
        uint32 BumpMap0Scale = IProgramDrvInfos::NoUniform;
        uint32 BumpMap0Offset = IProgramDrvInfos::NoUniform;
        uint32 BumpMap1Scale = IProgramDrvInfos::NoUniform;
        uint32 BumpMap1Offset = IProgramDrvInfos::NoUniform;
        uint32 ObserverHeight = IProgramDrvInfos::NoUniform;
        uint32 ScaleReflectedRay = IProgramDrvInfos::NoUniform;
        uint32 DiffuseMapVector0 = IProgramDrvInfos::NoUniform;
        uint32 DiffuseMapVector1 = IProgramDrvInfos::NoUniform;
    };

    explicit CVertexProgramWaterVPNoWave(bool diffuse);

    const CIndices &getIndices() const { return m_Idx; }
    void buildInfo() override;

private:
    bool _Diffuse;
    CIndices m_Idx;
};

} // namespace KV3D
