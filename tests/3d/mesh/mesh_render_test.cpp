/*
 * Places small meshes in a scene, renders it through a recording driver and checks the draws,
 * materials, constants and vertices that come out. A test usually creates instances with `place`,
 * renders with `drawFrame` and reads the recorded list, which the next frame clears. Instances of
 * one mesh share its vertex buffer, and morphing and skinning write into that buffer; so several
 * tests place two instances and check that neither shows the other's shape. Shadow maps, parts of
 * a frame and ray tests are also called directly, mostly after a frame has brought the pose up to
 * date.
 */
#include "support/3d/meshes.h"
#include "support/3d/probe_scene.h"
#include "support/3d/skeletons.h"
#include "support/records.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/mesh/coarse_mesh_manager.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_instance.h"
#include "wyx/3d/mesh/mesh_multi_lod_instance.h"
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/mesh/shadow_skin.h"
#include "wyx/3d/mesh/skin_bone_usage.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/texture/texture_multi_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

using namespace KV3D;
using namespace KVTEST;

namespace
{

using CMeshSlot = CMeshMultiLod::CMeshSlot;

// gtest constructs a new fixture for each test, so models, driver capabilities and sun or wind
// settings made by one test do not reach the next.
class MeshScene : public testing::Test, public CProbeScene
{
protected:
    MeshScene() { register3dSerialClasses(); }

    /// The instance keeps the shape alive.
    template <class TInstance = CMeshInstance>
    TInstance *place(IShape *shape, const CVector &position)
    {
        // The cast is unchecked: `TInstance` has to be the type that the shape's `createInstance`
        // makes, such as `CMeshMultiLodInstance` for a `CMeshMultiLod`.
        auto *instance = static_cast<TInstance *>(shape->createInstance(Scene));
        instance->setPos(position);
        return instance;
    }

    // Returns the driver's own list, not a copy. A second call clears and refills it, so a
    // reference kept from the first call then shows the new frame, and references to single draws
    // no longer hold.
    const std::vector<CRecordingDriver::CDraw> &drawFrame()
    {
        Driver.Draws.clear();
        Scene.render();
        return Driver.Draws;
    }

    /// Bones as `describeLimb` wants them, each the son of the one before.
    CSkeletonModel *placeSkeleton(uint32 boneCount)
    {
        // `release` gives up the unique ownership because the placed instance holds the shape from
        // then on. Since the bones form a chain, moving one also moves those after it.
        return place<CSkeletonModel>(makeSkeletonShape(describeLimbBones(boneCount)).release(), {0, 10, 0});
    }
};

} // namespace

TEST_F(MeshScene, BatchesOpaquePassesAndDrawsBlendedOnesAfterwards)
{
    CMeshBuildData box = describeBox();
    // The 12 faces split into 9 for material 0, 2 for material 1 and 1 for material 2, so the
    // primitive count of a draw tells which material it belongs to.
    box.Faces[0].MaterialId = box.Faces[1].MaterialId = 1;
    box.Faces[2].MaterialId = 2;
    std::vector<CMaterial> materials(3, makeMaterial());
    materials[2].setBlend(true);
    CMesh *mesh = makeMesh(box, materials).release();
    // The instance at y = -10 is out of view and must add nothing to the draws or to the profile.
    for (const float y : {10.f, 20.f, -10.f})
        place(mesh, {0, y, 0});

    // The request covers the next render alone, so it has to stand before `drawFrame`.
    Scene.profileNextRender();
    std::vector<std::pair<uint32, float>> drawn;
    for (const auto &draw : drawFrame())
        drawn.emplace_back(draw.getPrimitiveCount(), draw.State.Model.getPos().y);
    // The opaque draws are grouped by material, both instances with 9 triangles and then both with
    // 2. The blended ones follow, with the farther instance first so that the nearer blends over
    // it.
    EXPECT_EQ(drawn, (decltype(drawn){{9, 20}, {9, 10}, {2, 20}, {2, 10}, {1, 20}, {1, 10}}));
    // The blocks count the opaque triangles, 2 * (9 + 2) = 22, and the normal path the blended
    // ones, 2 * 1. Together they give the 24 listed under the one vertex format.
    EXPECT_EQ(Scene.getProfileResults().Mesh.Block.NumTriangles, 22u);
    EXPECT_EQ(Scene.getProfileResults().Mesh.Normal.NumTriangles, 2u);
    const uint32 format = mesh->getVertexBuffer().getVertexFormat();
    EXPECT_EQ(Scene.getProfileResults().Mesh.TrianglesByVertexFormat, (std::map<uint32, uint32>{{format, 24}}));
}

TEST_F(MeshScene, GivesEachInstanceItsOwnMorphAndSavesNone)
{
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    base.BSNames = {"lift"};
    // Blend shape factors are percentages: an instance that sets no weight of its own gets the
    // full delta of 2 on vertex 0.
    base.DefaultBSFactors = {100};
    CMeshBuildData grid = describeGrid(1, 1);
    grid.BlendShapes = {{"lift", {{0, 0, 2}}, {}, {}, {}, {}, {0}}};
    auto *mesh = new CMesh;
    mesh->build(base, grid);
    // Taken before any frame has morphed the shared buffer, to show later that the stored mesh
    // keeps its unmorphed vertices.
    const Bytes before = storedBytes(*mesh);
    place(mesh, {0, 10, 0})->setBlendShapeWeight("lift", 25);
    place(mesh, {0, 20, 0});

    const auto &draws = drawFrame();
    ASSERT_EQ(draws.size(), 2u);
    // A weight of 25 gives 2 * 0.25 = 0.5, while the second instance keeps the default of 100 and
    // gets 2.
    EXPECT_EQ(draws[0].Positions[0], CVector(0, 0, 0.5f));
    EXPECT_EQ(draws[1].Positions[0], CVector(0, 0, 2));
    EXPECT_EQ(storedBytes(*mesh), before);
}

TEST_F(MeshScene, AMorphedMeshCastsTheShadowOfItsOwnMorph)
{
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    base.BSNames = {"lift"};
    base.DefaultBSFactors = {0};
    CMeshBuildData grid = describeGrid(1, 1);
    grid.BlendShapes = {{"lift", {{0, 0, 2}}, {}, {}, {}, {}, {0}}};
    auto *mesh = new CMesh;
    mesh->build(base, grid);
    // Drawing this instance leaves vertex 0 of the shared buffer at z = 2. The shadow drawn after
    // it has to be morphed anew with its own factor of 0.
    place(mesh, {0, 10, 0})->setBlendShapeWeight("lift", 100);
    // Out of view, so that only its shadow is drawn, after the lifted one.
    place(mesh, {0, -1, 0})->enableCastShadowMap(true);

    const auto &draws = drawFrame();
    // The recorded positions are one per triangle corner, so the two triangles of the grid give 6.
    // The size test passes over draws into a render target with 4 or fewer.
    const auto shadow = std::ranges::find_if(draws, [&](const CRecordingDriver::CDraw &draw)
                                             { return draw.State.RenderTarget && draw.Positions.size() > 4; });
    ASSERT_NE(shadow, draws.end());
    for (const CVector &position : shadow->Positions)
        EXPECT_EQ(position.z, 0) << position.toString();
}

TEST_F(MeshScene, SelectsTextureSetsAndColoursLightMaps)
{
    auto *seasons = new CTextureMultiFile(2);
    seasons->setFileName(0, "summer.tga");
    seasons->setFileName(1, "winter.tga");
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeLightMapMaterial({"wall_0.tga", "wall_1.tga"})};
    base.Materials[0].setTexture(0, seasons);
    // Light group 3 with the light "lamp" acts on stage 1 of material 0, which is why the factor
    // is read from the second light map below.
    base.LightMapInfos = {{3, "lamp", {{0, 1}}}};
    CMeshBuildData box = describeBox();
    addLightMapCoordinates(box);
    auto *mesh = new CMesh;
    mesh->build(base, box);
    CMeshInstance *instance = place(mesh, {0, 10, 0});
    const auto shown = [&] { return instance->Materials[0].getTexture(0)->getShareName(); };

    // The lights are bound before the group colour is set, and the frame then carries that colour
    // into the light map factor.
    instance->bindAnimatedLights(Scene);
    Scene.setLightGroupColor(3, CRGBA::Red);
    EXPECT_EQ(drawFrame().at(0).Material.getLightMaps()[1].Factor, CRGBA::Red);
    EXPECT_EQ(shown(), "summer.tga");

    // In asynchronous mode a newly selected set shows the blank placeholder instead of its own
    // texture. Leaving the mode puts the selected set in place, here file 1.
    instance->enableAsyncTextureMode(true);
    instance->selectTextureSet(1);
    EXPECT_EQ(shown(), "blank.tga");
    instance->enableAsyncTextureMode(false);
    EXPECT_EQ(shown(), "winter.tga");
}

TEST_F(MeshScene, SkinsMoreBonesThanOneBlockHolds)
{
    constexpr uint32 boneCount = 40;
    CMeshBuildData limb = describeLimb(boneCount, 2, 4);
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    auto *mesh = new CMesh;
    mesh->build(base, limb);
    // With at most 15 matrices in a block, 40 bones need at least three blocks, since two hold
    // only 30.
    EXPECT_GE(mesh->getNbMatrixBlock(), 3u);
    for (const CMatrixBlock &block : mesh->getMeshGeom().getMatrixBlocks())
        EXPECT_LE(block.NumMatrix, 15u);

    CSkeletonModel *skeleton = placeSkeleton(boneCount);
    CMeshInstance *skin = place(mesh, {0, 10, 0});
    ASSERT_TRUE(skeleton->bindSkin(skin));
    // The quaternion holds half the angle, so each bone turns by 0.04 about x. The turns add up
    // along the chain to 1.6 at the last bone, enough to move the end of the limb by more than 10.
    for (uint32 bone = 0; bone < boneCount; ++bone)
        skeleton->Bones[bone].setRotQuat(CQuat(std::sin(0.02f), 0, 0, std::cos(0.02f)));
    drawFrame();
    EXPECT_EQ(Driver.countTriangles(), limb.Faces.size());

    // Reads the mesh's live vertex buffer at each call, so it gives the posed vertices after a
    // skinned frame and the bind pose once the skin is detached.
    const auto built = [&] { return readVectors(mesh->getVertexBuffer(), CVertexBuffer::Position); };
    // Building splits and reorders vertices. `CornerLinks`, which `build` fills in, leads from a
    // built vertex back through face and corner to its source vertex.
    const auto sourceOf = [&](const CMesh::CCornerLink &link)
    { return limb.Faces[link.FaceIndex].Corner[link.CornerIndex].Vertex; };
    const std::vector<CVector> posed = built();
    EXPECT_GT((posed.back() - limb.Vertices.back()).norm(), 10);
    // Recomputes the skinning independently: the source vertex goes through each of its four bone
    // matrices, and the results are summed by weight.
    for (const CMesh::CCornerLink &link : limb.CornerLinks)
    {
        const CMesh::CSkinWeight &weights = limb.SkinWeights[sourceOf(link)];
        CVector expected;
        for (uint32 entry = 0; entry < 4; ++entry)
            expected += skeleton->getActiveSkinMatrix(weights.MatrixId[entry]).mulPoint(limb.Vertices[sourceOf(link)]) *
                        weights.Weights[entry];
        ASSERT_LT((posed[link.VertexIndex] - expected).norm(), 1e-4f);
    }
    // While bound and posed the mesh refuses to be stored. A limb that was never bound can be
    // stored.
    EXPECT_THROW(storedBytes(*mesh), KVMISC::EStream);

    // After detaching, the next frame must restore the bind pose exactly, hence the comparison
    // without a tolerance.
    skeleton->detachSkeletonSon(skin);
    drawFrame();
    for (const CMesh::CCornerLink &link : limb.CornerLinks)
        ASSERT_EQ(built()[link.VertexIndex], limb.Vertices[sourceOf(link)]);
}

TEST_F(MeshScene, ASkeletonDrawsNoSkinOrStuckMeshDeletedEarlierInTheFrame)
{
    CSkeletonModel *skeleton = placeSkeleton(3);
    const CMeshBuildData limb = describeLimb(3, 2, 4);
    CMeshInstance *skin = place(makeMesh(limb).release(), {0, 10, 0});
    ASSERT_TRUE(skeleton->bindSkin(skin));
    CMeshInstance *stuck = place(makeMesh(describeBox()).release(), {0, 10, 0});
    skeleton->stickObject(stuck, 1);
    skeleton->enableCastShadowMap(true);
    // Counts only what the skeleton draws into its shadow map, because the list is cleared first
    // and no frame is rendered.
    const auto trianglesOfShadow = [&]
    {
        Driver.Draws.clear();
        skeleton->generateShadowMap(CVector(0, 0, -1));
        return Driver.countTriangles();
    };

    // The box is drawn once more into the skeleton's shadow.
    drawFrame();
    EXPECT_EQ(Driver.countTriangles(), limb.Faces.size() + 2 * 12);
    // The box alone makes up the 12 triangles; the bound skin adds none to this shadow.
    EXPECT_EQ(trianglesOfShadow(), 12u);

    // The deletions fall between two parts of the same frame. The opaque part that follows must
    // not reach the deleted skin or box through anything the skeleton still keeps.
    Scene.beginPartRender();
    Scene.renderPart(RenderTransparent, true);
    Scene.deleteModel(skin);
    Scene.deleteModel(stuck);
    Driver.Draws.clear();
    Scene.renderPart(RenderOpaque, true);
    EXPECT_EQ(Driver.countTriangles(), 0u);
    EXPECT_EQ(trianglesOfShadow(), 0u);
    Scene.endPartRender();
    EXPECT_TRUE(skeleton->getStuckObjects().empty());
}

TEST_F(MeshScene, ARayHitsThePosedSkin)
{
    CSkeletonModel *skeleton = placeSkeleton(2);
    CMeshInstance *skin = place(makeMesh(describeLimb(2, 4, 4)).release(), {});
    skeleton->bindSkin(skin);
    // Raises the second bone by 3 along y, which puts the tube's axis at y = 13 there. The frame
    // that follows brings the skin to this pose before the ray is cast.
    skeleton->Bones[1].setPos({0, 3, 1});
    drawFrame();

    // The tube is a square standing on a corner: 0.05 aside, its near side is 0.2 from the axis.
    float dist2D = -1;
    float distZ = -1;
    ASSERT_TRUE(skeleton->fastIntersect({0.05f, 0, 1.9f}, CVector::J, dist2D, distZ, false));
    EXPECT_EQ(dist2D, 0);
    // The ray starts at y = 0 and meets the near side at 13 - 0.2 = 12.8.
    EXPECT_NEAR(distZ, 12.8f, 1e-4f);

    Scene.deleteModel(skin);
    EXPECT_TRUE(skeleton->getSkins().empty());
}

TEST_F(MeshScene, ASkinListsTheBonesItUsesWithTheirAncestorsAndKeepsTheOnesItsSkeletonLacks)
{
    // Those the skeleton lacks stay listed, so that binding the skin reports them.
    const CSkeletonModel *skeleton = placeSkeleton(3);
    // The skeleton has bones 0 to 2. Bone 1 brings in its father 0, 3 and 7 are kept though
    // lacking, and -1 is left out; the result is in ascending order.
    const sint32 ids[] = {3, 1, 7, -1};
    EXPECT_EQ(listBonesAndAncestors(*skeleton, ids), (std::vector<sint32>{0, 1, 3, 7}));
}

TEST_F(MeshScene, ARayTestGivesABoneTheSkeletonLacksTheIdentityNotWhatAnEarlierSkinLeft)
{
    const CSkeletonModel *skeleton = placeSkeleton(2);
    // Stands for what an earlier skin left in the array. Each matrix starts with it, so an entry
    // that was not rewritten can be told by its 100s.
    CMatrix earlier;
    earlier.setPos({100, 100, 100});
    CMatrix toRaySpace;
    toRaySpace.setPos({1, 2, 3});
    std::vector<CBoneMatrix3x4> matrices(6);
    for (CBoneMatrix3x4 &matrix : matrices)
        matrix.set(earlier);

    // Bone 4 is in the array but not in the skeleton; bone 9 is in neither, and grows nothing.
    const uint32 ids[] = {1, 4, 9};
    CShadowSkinMesh::fillRayBoneMatrices(matrices, toRaySpace, ids, *skeleton);
    ASSERT_EQ(matrices.size(), 6u);
    // With the identity for bone 4 only the ray space is left, which takes the origin to (1, 2,
    // 3). Matrix 3 was not listed and keeps its old value.
    EXPECT_EQ(matrices[4].mulPoint({0, 0, 0}), CVector(1, 2, 3));
    EXPECT_EQ(matrices[3].mulPoint({0, 0, 0}), CVector(100, 100, 100));
}

TEST_F(MeshScene, ARayTestPlacesABoneTheSkeletonLacksAlikeWhetherOrNotAnEarlierSkinGrewTheMatrices)
{
    // A triangle around the ray at height 2, on bone 4 of a skeleton of two; the ray space lies 5 below it.
    CShadowSkinMesh shadow;
    for (const CVector &corner : {CVector(-1, -1, 2), CVector(1, -1, 2), CVector(0, 1, 2)})
        shadow.Vertices.push_back({corner, 4});
    shadow.Triangles = {0, 1, 2};
    const CSkeletonModel *small = placeSkeleton(2);
    const CSkeletonModel *large = placeSkeleton(8);
    CMatrix toRaySpace;
    toRaySpace.setPos({0, 0, 5});
    const uint32 smallIds[] = {4};
    const uint32 largeIds[] = {7};

    // The matrices are kept for each thread: a new one starts without any.
    std::vector<float> depths;
    std::thread(
        [&]
        {
            // The first round runs with no matrices yet. The second first tests the large skeleton
            // with bone 7, so that an entry for bone 4 may already be there when the small one is
            // tested.
            for (const bool growFirst : {false, true})
            {
                float dist2D = 0;
                float distZ = 0;
                if (growFirst)
                    shadow.intersectRay(toRaySpace, *large, largeIds, dist2D, distZ, false);
                shadow.intersectRay(toRaySpace, *small, smallIds, dist2D, distZ, false);
                depths.push_back(distZ);
            }
        })
        .join();
    // Both rounds must place bone 4 by the identity: height 2 plus the 5 of the ray space gives 7.
    // `join` has ended the thread before the depths are read.
    EXPECT_EQ(depths, (std::vector<float>{7, 7}));
}

TEST(MeshVPPerPixelLight, IsStoredAsVersionZeroAndTheSpecularFlag)
{
    CMeshVPPerPixelLight program;
    program.Specular = false;
    EXPECT_EQ(storedBytes(program), Bytes(CBytes().u8(0, 0)));
}

TEST_F(MeshScene, FadesFromOneLevelIntoTheCoarseBatch)
{
    constexpr uint32 opaque = CMeshSlot::HasOpaqueMaterial;
    CMeshMultiLod *mesh =
        makeMultiLod({{describeBox(), 20, opaque | CMeshSlot::FadeOut},
                      {describeGrid(1, 1), 60, opaque | CMeshSlot::FadeIn | CMeshSlot::CoarseMesh, 8}})
            .release();
    auto *instance = place<CMeshMultiLodInstance>(mesh, {0, 5, 0});
    // Without constant blending in the driver the fade has to go through the alpha of the source,
    // which the blend factors below confirm.
    Driver.Caps.BlendConstant = false;
    EXPECT_EQ(drawFrame().at(0).getPrimitiveCount(), 12u);

    instance->setPos({0, 18, 0});
    const auto &fading = drawFrame();
    ASSERT_EQ(fading.size(), 2u);
    // The two levels share one fade: 191 is about three quarters of 255 and 63 about one quarter.
    // Both draws blend, and the first leaves the depth buffer unwritten.
    EXPECT_NEAR(fading[0].Material.getColor().A, 191, 1);
    EXPECT_FALSE(fading[0].Material.getZWrite());
    EXPECT_NEAR(fading[1].Material.getOpacity(), 63, 1);
    EXPECT_TRUE(fading[1].Material.getBlend());
    for (const auto &draw : fading)
    {
        EXPECT_EQ(draw.Material.getSrcBlend(), CMaterial::TBlend::SrcAlpha);
        EXPECT_EQ(draw.Material.getDstBlend(), CMaterial::TBlend::InvSrcAlpha);
    }
    // The fade must not leak into the instance's own material, which would otherwise stay blended
    // after it.
    EXPECT_FALSE(instance->Materials[0].getBlend());

    instance->setPos({0, 30, 0});
    // The second grid gets its x from the father, so the batch must use the world matrix (5, 40,
    // 0) and not the local position.
    CTransform *parent = Scene.createModel(TransformId);
    parent->setPos({5, 0, 0});
    parent->hrcLinkSon(place<CMeshMultiLodInstance>(mesh, {0, 40, 0}));
    Scene.setSunDiffuse({200, 100, 0});
    Scene.setSunAmbient({10, 10, 10});
    const auto &batch = drawFrame();
    ASSERT_EQ(batch.size(), 1u);
    // Both grids go out in one draw of 2 * 2 triangles, with vertices already in world space.
    // Corners 0 to 5 belong to the first grid, so index 8 is corner 2 of the second: (5, 40, 0) +
    // (1, 1, 0).
    ASSERT_EQ(batch[0].getPrimitiveCount(), 4u);
    EXPECT_EQ(batch[0].Positions[2], CVector(1, 31, 0));
    EXPECT_EQ(batch[0].Positions[8], CVector(6, 41, 0));
    EXPECT_EQ(batch[0].UVs[8], CUV(1, 1));
    // The light is baked into the vertices: the ambient 10 plus about half the diffuse, 10 + 99,
    // 10 + 49 and 10 + 0.
    EXPECT_EQ(batch[0].Colors[8], CRGBA(109, 59, 10));
}

TEST_F(MeshScene, ALastLevelWithoutEndIsDrawnFarAway)
{
    constexpr float never = std::numeric_limits<float>::infinity();
    CMeshMultiLod *mesh = makeMultiLod({{describeBox(), 20}, {describeGrid(1, 1), never}}).release();
    // The curve of an endless level stays flat at half its triangles, 1 for this grid of 2, where
    // a slope computed with an infinite end would give no usable number.
    EXPECT_FLOAT_EQ(mesh->getNumTriangles(40), 1);
    // Stretched to end at 100, the curve stays endless.
    EXPECT_FLOAT_EQ(mesh->getNumTrianglesAt(40, 100), 1);
    auto *instance = place<CMeshMultiLodInstance>(mesh, {0, 5, 0});
    EXPECT_EQ(drawFrame().at(0).getPrimitiveCount(), 12u);
    instance->setPos({0, 40, 0});
    EXPECT_EQ(drawFrame().at(0).getPrimitiveCount(), 2u);
}

TEST_F(MeshScene, TheCoarseBatchRefusesWhatDoesNotFit)
{
    CCoarseMeshManager &manager = *Scene.getCoarseMeshManager();
    const std::vector<uint8> vertices(size_t{15000} * manager.getVertexSize());
    const uint16 triangle[] = {0, 1, 2};
    EXPECT_TRUE(manager.addMesh(15000, vertices.data(), 1, triangle));
    // 15000 and 6000 vertices exceed the room of one batch together, though each fits alone.
    // Flushing empties the batch, so the refused mesh fits afterwards.
    EXPECT_FALSE(manager.addMesh(6000, vertices.data(), 1, triangle));
    manager.flushRender(&Driver);
    EXPECT_TRUE(manager.addMesh(6000, vertices.data(), 1, triangle));
}

TEST_F(MeshScene, TreesSwayInTheWindOrFallBackOnLighting)
{
    auto *wind = new CMeshVPWindTree;
    wind->LevelAmplitudeXY = {4, 2, 0};
    wind->LevelBias = {0, 1, 0};
    CMeshBuildData box = describeBox();
    box.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
    box.MeshVertexProgram = wind;
    CMeshInstance *tree = place(makeMesh(box, {CMaterial()}).release(), {0, 10, 0});
    tree->setScale({2, 2, 2});
    Scene.setGlobalWindPower(0.5f);
    // Two calls are needed so that 0.3 of time passes between them and moves the wind's phase.
    Scene.animate(0);
    Scene.animate(0.3);

    Driver.Caps.VertexPrograms = true;
    const CRecordingDriver::CState state = drawFrame().at(0).State;
    ASSERT_TRUE(state.Program);
    EXPECT_EQ(state.Program->getSource()->DisplayName, "wyxvp/MeshVPWindTree/0/nospecular/nonormalize");
    // The amplitudes add up to 4 + 2 = 6, times the wind power 0.5. The model's scale is not part
    // of it.
    EXPECT_FLOAT_EQ(wind->maxVertexMove(), 3);
    // In object space the second level reaches 0.5, and opposite phases cancel but for the bias.
    EXPECT_NEAR(state.Constants.at(16).x + state.Constants.at(18).x, 1, 1e-5f);
    // Scaled by 1/2, the first level sways by 1 without bias and the second by 0.5 around 0.5. In
    // the same phase the first is therefore twice the second's distance from its bias.
    EXPECT_NEAR(state.Constants.at(15).x, 2 * (state.Constants.at(16).x - 0.5f), 1e-5f);
    // The program must be taken off the driver after the draw, or it would apply to whatever is
    // drawn next.
    EXPECT_FALSE(Driver.State.Program);
    EXPECT_FALSE(tree->Materials[0].isLighted());

    // Without vertex programs the fixed lighting takes over, so the drawn material is lighted
    // although the instance's own was not while the program ran.
    Driver.Caps.VertexPrograms = false;
    EXPECT_TRUE(drawFrame().at(0).Material.isLighted());

    // A blended tree is drawn on its own, outside the batches, and falls back in the same way.
    Scene.deleteModel(tree);
    // The first tree is deleted beforehand so that draw 0 belongs to the glass one.
    CMaterial glass;
    glass.setBlend(true);
    box.MeshVertexProgram = new CMeshVPWindTree;
    CMeshInstance *glassTree = place(makeMesh(box, {glass}).release(), {0, 10, 0});
    Driver.Caps.VertexPrograms = true;
    EXPECT_TRUE(drawFrame().at(0).State.Program);
    EXPECT_FALSE(glassTree->Materials[0].isLighted());
    Driver.Caps.VertexPrograms = false;
    EXPECT_TRUE(drawFrame().at(0).Material.isLighted());
}

TEST_F(MeshScene, TreesSwayAgainAfterAWindPowerThatIsNoNumber)
{
    auto *wind = new CMeshVPWindTree;
    wind->LevelAmplitudeXY = {4, 2, 0};
    CMeshBuildData box = describeBox();
    box.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
    box.MeshVertexProgram = wind;
    place(makeMesh(box, {CMaterial()}).release(), {0, 10, 0});
    Driver.Caps.VertexPrograms = true;
    Scene.animate(0);
    // NaN plus any number is NaN again, so a phase carried from one `animate` to the next would
    // stay lost. The finite constants after the power is back to 0.5 show that none was kept.
    Scene.setGlobalWindPower(std::numeric_limits<float>::quiet_NaN());
    Scene.animate(0.3);
    drawFrame();

    Scene.setGlobalWindPower(0.5f);
    Scene.animate(0.6);
    const CRecordingDriver::CState state = drawFrame().at(0).State;
    ASSERT_TRUE(state.Program);
    for (const uint32 constant : {15u, 16u, 18u})
        EXPECT_TRUE(std::isfinite(state.Constants.at(constant).x)) << constant;
}

TEST_F(MeshScene, PerPixelLightingIsOnForItsOwnMaterialsOnly)
{
    CMeshBuildData box = describeBox();
    addLightMapCoordinates(box);
    // The second coordinate set gets three components here; in both tests of this program it
    // accompanies the per pixel material.
    box.NumCoords[1] = 3;
    box.Faces[0].MaterialId = 1;
    box.MeshVertexProgram = new CMeshVPPerPixelLight;
    std::vector<CMaterial> materials(2, makeMaterial());
    materials[0].setShader(CMaterial::Shader6);
    place(makeMesh(box, materials).release(), {0, 10, 0});
    Driver.Caps.VertexPrograms = Driver.Caps.PerPixelLighting = true;
    Scene.enableLighting(true);
    Scene.setSunDirection(-CVector::K);

    const auto &draws = drawFrame();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_TRUE(draws[0].State.Program);
    EXPECT_EQ(draws[0].State.Program->getSource()->DisplayName, "wyxvp/MeshVPPerPixel/2");
    // Constant 4 holds the sun's direction, and constant 5 the origin as seen from a model at y =
    // 10, hence -10.
    EXPECT_EQ(draws[0].State.Constants.at(4).z, -1);
    EXPECT_EQ(draws[0].State.Constants.at(5).y, -10);
    // Face 0 uses the ordinary material 1, and its pass must run without the program of the pass
    // before it.
    EXPECT_FALSE(draws[1].State.Program);
}

TEST_F(MeshScene, PerPixelLightingTakesTheStrongestOfTheModelsOwnLights)
{
    CMeshBuildData box = describeBox();
    addLightMapCoordinates(box);
    box.NumCoords[1] = 3;
    box.MeshVertexProgram = new CMeshVPPerPixelLight;
    std::vector<CMaterial> materials(1, makeMaterial());
    materials[0].setShader(CMaterial::Shader6);
    place(makeMesh(box, materials).release(), {0, 10, 0})->setIsLightable(true);
    Driver.Caps.VertexPrograms = Driver.Caps.PerPixelLighting = true;
    Scene.enableLighting(true);
    Scene.setSunDirection(-CVector::K);
    // The lamp is dim but only 2 away from the box. Were it chosen instead of the sun, constant 4
    // would not read -1 in z.
    auto *lamp = Scene.createModel<CPointLightModel>(PointLightModelId);
    lamp->ModelLight.setupAttenuation(0, 10);
    lamp->ModelLight.setDiffuse({20, 20, 20});
    lamp->ModelLight.setSpecular({20, 20, 20});
    lamp->setPos({2, 10, 0});

    // The first frame has no earlier model whose lights could be taken for these.
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto &draws = drawFrame();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_TRUE(draws[0].State.Program);
        EXPECT_EQ(draws[0].State.Program->getSource()->DisplayName, "wyxvp/MeshVPPerPixel/2") << frame;
        EXPECT_EQ(draws[0].State.Constants.at(4).z, -1) << "the sun, in frame " << frame;
    }
}

TEST_F(MeshScene, CastsItsShadowFromWhereItStands)
{
    CMeshInstance *caster = place(makeMesh(describeBox()).release(), {3, 10, 0});
    caster->enableCastShadowMap(true);
    drawFrame();
    Driver.Draws.clear();
    caster->generateShadowMap(CVector(0, 1, -1).normalized());

    ASSERT_EQ(Driver.countTriangles(), 12u);
    const CRecordingDriver::CDraw &draw = Driver.Draws[0];
    for (const CVector &position : draw.Positions)
    {
        // The view and model matrices together must take the whole box strictly inside the unit
        // square of the map in x and z, although it stands at x = 3 and the light falls at a
        // slant.
        const CVector inMap = (draw.State.View * draw.State.Model).mulPoint(position);
        EXPECT_TRUE(inMap.x > 0 && inMap.x < 1 && inMap.z > 0 && inMap.z < 1) << inMap.toString();
    }
    Scene.deleteModel(caster);
    // Deleting the model must also take it out of the scene's list of casters, which would
    // otherwise point to a dead model.
    EXPECT_TRUE(Scene.getShadowCasters().empty());
}

TEST_F(MeshScene, AnUnboundSkinCastsTheShadowOfItsBindPoseWhileAnotherIsPosed)
{
    // Out of view, so that only its shadow is drawn, after the bound copy was posed.
    const CMeshBuildData limb = describeLimb(3, 2, 4);
    CMesh *mesh = makeMesh(limb).release();
    CSkeletonModel *skeleton = placeSkeleton(3);
    ASSERT_TRUE(skeleton->bindSkin(place(mesh, {0, 10, 0})));
    // Half an angle of 0.5 turns each bone by 1, so a vertex left from the bound copy would lie
    // well off the straight tube.
    for (uint32 bone = 0; bone < 3; ++bone)
        skeleton->Bones[bone].setRotQuat(CQuat(std::sin(0.5f), 0, 0, std::cos(0.5f)));
    place(mesh, {0, -1, 0})->enableCastShadowMap(true);

    const auto &draws = drawFrame();
    const auto shadow = std::ranges::find_if(draws, [&](const CRecordingDriver::CDraw &draw)
                                             { return draw.State.RenderTarget && draw.Positions.size() > 3; });
    ASSERT_NE(shadow, draws.end());
    EXPECT_EQ(shadow->getPrimitiveCount(), limb.Faces.size());
    // The tube stands along +z at a radius of 0.25.
    for (const CVector &position : shadow->Positions)
        ASSERT_NEAR(std::hypot(position.x, position.y), 0.25f, 1e-4f) << position.toString();
}

TEST_F(MeshScene, AModelDeletedWhileTheFrameIsDrawnCastsNoShadowInIt)
{
    CMeshInstance *caster = place(makeMesh(describeBox()).release(), {3, 10, 0});
    caster->enableCastShadowMap(true);
    addProbe({0, 5, 0});
    // Counts draws, not triangles: a draw into a render target with the box's 12 triangles is its
    // shadow. The expected 1 is that single draw.
    const auto countShadowTriangles = [this]
    {
        return std::ranges::count_if(Driver.Draws, [](const CRecordingDriver::CDraw &draw)
                                     { return draw.State.RenderTarget && draw.getPrimitiveCount() == 12; });
    };
    drawFrame();
    ASSERT_EQ(countShadowTriangles(), 1);

    Probe->OnRender = [&](CTransformShape &)
    {
        // `std::exchange` clears `caster` before the deletion, so a further call of the probe's
        // callback in the same frame does not delete it again.
        if (caster)
            Scene.deleteModel(std::exchange(caster, nullptr));
    };
    drawFrame();
    EXPECT_EQ(countShadowTriangles(), 0);
    EXPECT_TRUE(Scene.getShadowCasters().empty());
}
