#pragma once

#include "wyx/3d/bake/ig_surface_light_build.h"
#include "wyx/3d/bake/instance_lighter.h"
#include "wyx/vesk/global_retriever.h"

#include <string>

namespace KV3D
{

/// Lights a group by itself: its own shapes cast the shadows, and its floors are those of the collision data.
class CPropIlluminatorLib
{
public:
    struct CSurfaceLightSetup
    {
        /// Without both, the group gets no surface grids.
        const KVVESK::CRetrieverBank *RetrieverBank = nullptr;
        const KVVESK::CGlobalRetriever *GlobalRetriever = nullptr;
        /// In metres, above 0.
        float CellSurfaceLightSize = 1;
        /// How far above the floor the light is measured.
        float CellRaytraceDeltaZ = 0;

        /// Without directory or extension. An interior is the group's when its identifier contains prefix, name and
        /// suffix in a row.
        std::string IgFileName;
        std::string ColIdentifierPrefix;
        std::string ColIdentifierSuffix;

        bool BuildDebugSurfaceShape = false;
        std::string DebugSunShapeFile;
        std::string DebugPointLightShapeFile;
    };

    /// `lighter` must be unused. Sets the description's `NoSunContribution` from the group. Throws an Exception for a
    /// damaged shape, a grid too large to hold or a debug shape that cannot be written.
    static void lightIg(CInstanceLighter &lighter, const CInstanceGroup &igIn, CInstanceGroup &igOut,
                        CInstanceLighter::CLightDesc &lightDesc, const CSurfaceLightSetup &setup, const char *igName);

    /// Spreads 2, 4, 8 or 16 samples over the square around a corner, and keeps those that fall on its surface.
    static void overSampleCell(CIGSurfaceLightBuild::CCellInfo &cell, uint32 nSampleReq,
                               const KVVESK::CLocalRetriever &retriever, const KVVESK::CGlobalRetriever &world,
                               sint32 instanceId, const KVVESK::CSurfacePosition &corner, float cellSize, float deltaZ);
};

} // namespace KV3D
