/*
 * Runs shade_hull_maker on skinned progressive meshes and reads back the shadow skin that it adds
 * to the shape. The same limb is stored in two mesh classes, and the tests on the choice of LOD
 * and on rewriting in place go through both. The chosen LOD is recognised by its number of
 * triangles, after which the hull's vertices, bones and faces are checked for themselves. The
 * remaining tests cover names in another case and the inputs and outputs that must be refused.
 */
#include "support/3d/progressive_meshes.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace KV3D;
using namespace KVTEST;

namespace
{

class ShadeHullMaker : public testing::Test
{
protected:
    ShadeHullMaker()
    {
        register3dSerialClasses();
        writeShapeFile(Dir / "plain.shape", *makeProgressiveMesh(describeLimb()));
        writeShapeFile(Dir / "packed.shape", *makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()));
    }

    CRunResult run(const std::vector<std::string> &arguments)
    {
        return runTool("shade_hull_maker", arguments, Dir.path());
    }

    CTempDir Dir;
};

// The first number is a percentage of the finest LOD's faces and the second an upper limit. "55"
// asks for about 106 of 192, nearest to 96, which is LOD 1; "100" with "130" is held to 130,
// nearest to 144, which is LOD 2. Values above 100 end at the finest LOD, and negative or
// unreadable ones at the coarsest.
TEST_F(ShadeHullMaker, TakesTheLodNearestToTheFacesAskedFor)
{
    // The LODs have about 48, 96, 144 and 192 faces.
    const std::pair<std::vector<std::string>, uint32> cases[] = {
        {{}, 3}, {{"250"}, 3}, {{"55"}, 1}, {{"-5"}, 0}, {{"many"}, 0}, {{"100", "130"}, 2}, {{"50", "1000"}, 1}};
    for (const char *input : {"plain.shape", "packed.shape"})
    {
        // The case is copied, because the file names are put in front of its arguments and the
        // second shape goes through the same list.
        for (auto [arguments, lod] : cases)
        {
            arguments.insert(arguments.begin(), {input, "out.shape"});
            ASSERT_EQ(run(arguments).Status, 0);
            const auto shape = readShapeFile(Dir / "out.shape");
            const CProgressiveGeom &geometry = dynamic_cast<CProgressiveMesh &>(*shape).getMeshGeom();
            const CShadowSkinMesh &shadow = geometry.getShadowSkin();
            EXPECT_EQ(shadow.Triangles.size(), 3 * geometry.getLods()[lod].getNumTriangles()) << arguments.back();

            // Vertices are compared as pairs of bone and position, so two at one place are allowed
            // if they follow different bones, while an exact repeat makes the set smaller than the
            // list.
            std::set<std::pair<uint32, CVector>> distinct;
            std::set<CVector> positions;
            for (const CShadowSkinVertex &vertex : shadow.Vertices)
            {
                distinct.emplace(vertex.MatrixId, vertex.Vertex);
                positions.insert(vertex.Vertex);
                // The last digit of the bone's name gives its place along z: a vertex on bone 2
                // must lie between 1.75 and 3.25.
                const auto bone = float(geometry.getBonesNames().at(vertex.MatrixId).back() - '0');
                EXPECT_NEAR(vertex.Vertex.z, bone + 0.5f, 0.75f) << "it follows the bone that it lies on";
            }
            EXPECT_EQ(distinct.size(), shadow.Vertices.size());

            // Each LOD of the limb, as it shows closest up, is a tube without a flat face.
            size_t flat = 0;
            for (size_t corner = 0; corner < shadow.Triangles.size(); corner += 3)
            {
                const auto at = [&](size_t offset)
                { return shadow.Vertices[shadow.Triangles[corner + offset]].Vertex; };
                // The length of the cross product is twice the triangle's area, so a value near
                // zero counts a triangle whose corners coincide or lie on one line.
                flat += (at(1) - at(0)).cross(at(2) - at(0)).norm() < 1e-6f;
            }
            EXPECT_EQ(flat, 0u) << arguments.back();
            if (lod == 3)
            {
                EXPECT_EQ(positions.size(), describeLimb().Vertices.size()) << "the finest LOD is the whole limb";
            }
        }
    }
}

TEST_F(ShadeHullMaker, RewritesInPlaceAndASecondRunChangesNothing)
{
    for (const char *name : {"plain.shape", "packed.shape"})
    {
        const Bytes before = Dir.readBytes(name);
        ASSERT_EQ(run({name, name, "60"}).Status, 0);
        const Bytes once = Dir.readBytes(name);
        // The first run makes the file grow by the hull. The second must replace that hull and not
        // add another, or the bytes would differ.
        EXPECT_GT(once.size(), before.size());
        ASSERT_EQ(run({name, name, "60"}).Status, 0);
        EXPECT_EQ(Dir.readBytes(name), once);
    }
}

TEST_F(ShadeHullMaker, RewritesAFileUnderTheNameThatItHasOnDisk)
{
    const Bytes before = Dir.readBytes("plain.shape");
    ASSERT_EQ(run({"PLAIN.shape", "PLAIN.shape"}).Status, 0);
    // The output must go to the existing file, without a second one appearing under the spelling
    // that was asked for.
    EXPECT_FALSE(Dir.has("PLAIN.shape"));
    EXPECT_NE(Dir.readBytes("plain.shape"), before);
}

TEST_F(ShadeHullMaker, SaysWhyItFailsAndWritesNothing)
{
    CMeshBuildData faceless = describeLimb();
    faceless.Faces.clear();
    writeShapeFile(Dir / "empty.shape", *makeProgressiveMesh<CMeshMRMSkinned>(faceless));
    writeShapeFile(Dir / "rigid.shape", *makeProgressiveMesh(describeBox()));
    writeShapeFile(Dir / "mesh.shape", *makeMesh(describeLimb()));
    Bytes cut = Dir.readBytes("plain.shape");
    cut.resize(cut.size() / 2);
    Dir.write("cut.shape", cut);
    // Writing a file inside it creates "folder", which then cannot be opened as an output file.
    // The bytes in it do not matter.
    Dir.write("folder/file", cut);

    // The shapes fail at different stages: no file, a progressive mesh without a skin, a mesh that
    // is not progressive, a skinned one without faces and so without a LOD, and one cut in half.
    // The last two cases have a good input and fail at the output.
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"plain.shape"}, "   usage: shade_hull_maker shape_in shape_out [facePercentage] [maxFaces] \n"},
        {{"absent.shape", "out.shape"}, "ERROR: cannot open input file: absent.shape"},
        {{"rigid.shape", "out.shape"}, "ERROR: Not a Skinned MRM Mesh: rigid.shape"},
        {{"mesh.shape", "out.shape"}, "ERROR: Not a MRM Mesh nor a MRM Mesh skinned: mesh.shape"},
        {{"empty.shape", "out.shape"}, "without any level of detail: empty.shape"},
        {{"cut.shape", "out.shape"}, "cut.shape"},
        {{"plain.shape", "folder"}, "ERROR: cannot open output file: folder"},
        {{"plain.shape", "nowhere/out.shape"}, "ERROR: cannot open output file: nowhere/out.shape"}};
    for (const auto &[arguments, message] : cases)
    {
        const CRunResult result = run(arguments);
        EXPECT_TRUE(result.failedCleanly() && result.says(message)) << result.Output;
        EXPECT_FALSE(Dir.has("out.shape"));
    }
}

} // namespace
