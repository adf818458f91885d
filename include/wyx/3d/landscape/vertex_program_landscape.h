#pragma once

#include "wyx/3d/driver/program.h"
#include "wyx/3d/tessellation/landscape_layer.h"

namespace KV3D
{

class IDriver;

/// Geomorphs the vertices of one layer, and fades the transition layer in.
class CVertexProgramLandscape : public CVertexProgram
{
public:
    struct CIndices
    {
        uint32 ProgramConstants0 = 0;
        uint32 RefineCenter = 0;
        uint32 TileDist = 0;
        uint32 PZBModelPosition = 0;
    };

    /// With `lightMap`, stage 0 of the tiles reads the dynamic light map.
    CVertexProgramLandscape(TLandscapeLayer type, bool lightMap);

    static bool isUsableOn(const IDriver &driver);

    void buildInfo() override;
    /// From CLandscapeGlobals and the driver's matrices and fog. The program must be the active one.
    void loadConstants(IDriver &driver) const;

private:
    CIndices m_Idx;
};

} // namespace KV3D
