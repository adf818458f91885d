#pragma once

#include "3d/prop_illuminator_lib/prop_illuminator_lib.h"
#include "collision_data.h"

#include <optional>
#include <string>

/// Lights the groups of a directory by the settings of one parameter file. Every failure throws an Exception.
class CDirectoryLighter
{
public:
    explicit CDirectoryLighter(const std::string &parameterFile);

    /// Both directories end with '/'. Every group is read before the first is lit.
    void lightDirectory(const std::string &directoryIn, const std::string &directoryOut);

private:
    bool isUpToDate(const std::string &outputPath, const std::string &inputPath) const;
    void lightGroup(const KV3D::CInstanceGroup &group, const std::string &fileName, const std::string &directoryOut);

    KV3D::CInstanceLighter::CLightDesc _LightDesc;
    KV3D::CPropIlluminatorLib::CSurfaceLightSetup _Setup;
    std::optional<CCollisionData> _Collisions;
};
