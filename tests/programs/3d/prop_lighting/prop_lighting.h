#pragma once

#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/bytes.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/whole_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KVTEST
{

/// A particle-system shape file whose system the prop lighters never read (its blob is not one). Its box is of side 2,
/// at the origin, or at `fixedBoxCenter` when given.
inline Bytes particleShapeFile(const std::optional<KVMISC::CVector> &fixedBoxCenter = {})
{
    CBytes track;
    track.u8(0).f32(0);
    CBytes bytes;
    bytes.text("SHAP").u64(1).str("CParticleSystemShape").u8(6).u32(5).text("smoke");
    bytes.append(track).append(track).append(track).append(track);
    bytes.u8(0).f32(0, 0, 0).u8(0).f32(1, 1, 1).u8(0).f32(0, 0, 0, 1).f32(100).u8(0, 0, fixedBoxCenter.has_value());
    if (fixedBoxCenter)
        bytes.u8(0).f32(fixedBoxCenter->x, fixedBoxCenter->y, fixedBoxCenter->z).f32(1, 1, 1);
    return bytes.u8(0).bytes();
}

/// A folder with "crate", a box of side 2, in its search path, and the keys that both prop lighters read.
class CPropLightingTest : public testing::Test
{
protected:
    CPropLightingTest()
    {
        KV3D::register3dSerialClasses();
        Dir.makeDir("out");
        KV3D::writeShapeFile(Dir.makeDir("shapes") + "/Crate.shape", *makeMesh(describeBox()));
    }

    /// Of two values for a key the later holds.
    void writeParameters(const std::string &keys) const
    {
        Dir.write("light.cfg", R"(search_pathes = {"shapes", "groups"}; sun_direction = {0.0, 0.0, -2.0};
            quad_grid_size = 64; quad_grid_cell_size = 4.0; shadow = 1; ig_oversampling = 0;)" +
                                   keys + "\n");
    }

    void placeGroup(const std::string &name, const std::vector<KV3D::CInstanceGroup::CInstance> &instances,
                    const std::vector<KV3D::CPointLightNamed> &lights = {}) const
    {
        KV3D::CGroupContent content;
        content.Instances = instances;
        content.PointLights = lights;
        writeGroup(Dir.makeDir("groups") + "/" + name, content);
    }

    std::unique_ptr<KV3D::CInstanceGroup> readGroup(const std::string &path) const
    {
        auto group = std::make_unique<KV3D::CInstanceGroup>();
        KVMISC::readRecord(Dir / path, *group);
        return group;
    }

    std::vector<int> readSuns(const std::string &path) const
    {
        std::vector<int> suns;
        for (const auto group = readGroup(path);
             const KV3D::CInstanceGroup::CInstance &instance : group->getInstances())
            suns.push_back(instance.SunContribution);
        return suns;
    }

    CTempDir Dir;
};

} // namespace KVTEST
