/*
 * Draws progressive meshes through a driver that records its draws, and compares the recorded
 * corners with values worked out by hand or taken from another drawing path. A test places an
 * instance in the scene and, for skins, binds it to a small skeleton and poses that. An instance
 * is drawn by itself with render, as a single skin with renderSkin, or into a shared vertex stream
 * with the renderSkinGroup calls. Taking the recorded corners empties the record and posing clears
 * it, so each set has to be taken before the next step.
 */
#include "support/3d/probe_scene.h"
#include "support/3d/progressive_meshes.h"
#include "support/3d/skeletons.h"
#include "support/records.h"
#include "wyx/3d/driver/vertex_stream_manager.h"
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"
#include "wyx/3d/mesh/skin_specular_pass.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace KV3D;
using namespace KVTEST;

namespace
{

// A budget in triangles, far above the face count of the meshes here, so it selects the finest
// LOD.
constexpr float FullBudget = 1e6;
constexpr uint32 AllMaterials = IMeshGeom::DrawOpaqueMaterials | IMeshGeom::DrawBlendedMaterials;

using TPoints = std::vector<CVector>;

// Tolerance is the distance between two points, not a difference per coordinate. Two empty lists
// fail, so a path that drew nothing cannot pass as equal. The ASSERTs leave this helper alone: the
// calling test goes on after a failure.
void expectNear(const TPoints &actual, const TPoints &expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_FALSE(actual.empty());
    for (size_t index = 0; index < actual.size(); ++index)
        ASSERT_LE((actual[index] - expected[index]).norm(), tolerance) << index;
}

// Each test gets its own scene and recording driver from CProbeScene. The helpers below draw into
// that driver and read its record back.
class MRMDrawing : public testing::Test, public CProbeScene
{
protected:
    // The unique_ptr gives the mesh up before the instance is made, so nothing here deletes it.
    // Tests reach the mesh again through the Shape of the instance.
    CProgressiveMeshInstance *place(std::unique_ptr<CProgressiveMesh> mesh)
    {
        return static_cast<CProgressiveMeshInstance *>(mesh.release()->createInstance(Scene));
    }

    // The cast is unchecked: the instance must have been made from a CProgressiveMesh, as those
    // from place are.
    static CProgressiveGeom &geometryOf(CTransformShape *instance)
    {
        return static_cast<CProgressiveMesh &>(*instance->Shape).getMeshGeom();
    }

    /// The bones of describeLimb, after `spare` that nothing follows.
    CSkeletonModel *makeSkeleton(uint32 spare = 1)
    {
        // The spare bones take the first ids, so with one spare the limb's three bones have the
        // ids 1 to 3, and with 254 they have 254 to 256.
        CSkeletonShape *shape = makeSkeletonShape(describeLimbBones(3, spare)).release();
        auto *skeleton = static_cast<CSkeletonModel *>(shape->createInstance(Scene));
        // The expected positions in the tests do not contain this 5: skinned vertices are compared
        // in the space of the skeleton, and one that took in the skeleton's own place would fail.
        skeleton->setPos({0, 5, 0});
        return skeleton;
    }

    /// Moves the upper two bones, and lets the skeleton work out which bones are in use.
    void pose(CSkeletonModel *skeleton, const CVector &shift, float angle)
    {
        // CVector::K is the place of bone1 at rest, so an empty shift with angle 0 gives the bind
        // pose. The angle is in radians about the x axis, and bone2 follows because it hangs below
        // bone1.
        CBone &middle = skeleton->Bones[skeleton->getBoneIdByName("bone1")];
        middle.setPos(CVector::K + shift);
        middle.setRotQuat(CQuat(CVector::I, angle));
        // The bones get their new matrices while the scene is rendered, so this has to come before
        // any skin is drawn by hand. What that render drew is then thrown away, and the next
        // takeDrawn sees later draws alone.
        Scene.render();
        Driver.Draws.clear();
    }

    /// The corners of all that was drawn since the last call.
    TPoints takeDrawn(TPoints CRecordingDriver::CDraw::*values = &CRecordingDriver::CDraw::Positions)
    {
        // The draws are moved out and joined in the order they were made. Two paths can therefore
        // be compared corner by corner only if they draw their triangles in the same order.
        TPoints points;
        for (const CRecordingDriver::CDraw &draw : std::exchange(Driver.Draws, {}))
            points.insert(points.end(), (draw.*values).begin(), (draw.*values).end());
        return points;
    }

    // Renders the geometry directly, with no load balancing between the budget and the LOD. Draws
    // still in the record would be returned as well, in front of the new ones.
    TPoints drawAlone(CTransformShape *instance, float budget = FullBudget)
    {
        geometryOf(instance).render(&Driver, instance, budget, AllMaterials, 1);
        return takeDrawn();
    }

    /// As a skeleton does, behind five vertices of another skin.
    void drawGrouped(CTransform *skin, float level)
    {
        // The stream holds 5000 vertices. The skin writes from vertex 5 on, which leaves it room
        // for 4995, and its primitives must be shifted by the same 5 to find their vertices.
        CVertexStreamManager stream;
        stream.init(&Driver, 7, 5000, 1, "skins");
        uint8 *vertices = stream.lock() + 5 * KV3D_RAWSKIN_VERTEX_SIZE;
        // Room for three vertices is too little, and the skin must say so with -1 so that its
        // caller can turn to a fresh buffer. The real call follows with the same destination.
        EXPECT_EQ(skin->renderSkinGroupGeom(level, 3, vertices), -1);
        stream.unlock(5 + uint32(skin->renderSkinGroupGeom(level, 4995, vertices)));
        stream.activate();
        // Passes that the skin puts off land in Deferred together with the skin index 9, and are
        // drawn right after it by their pass index.
        skin->renderSkinGroupPrimitives(5, Deferred, 9);
        for (const CSkinSpecularPass &pass : Deferred)
            skin->renderSkinGroupSpecularRdrPass(pass.PassIndex);
    }

    /// A limb with one blend shape, "moved", that lifts it by 2 along y.
    static std::unique_ptr<CMeshMRM> makeMovedLimb()
    {
        // The blend shape is a whole second mesh with the same vertices in other places. Its
        // default factor is 0, so a new instance shows the plain limb. Weights count to 100: at 50
        // the limb is lifted by 1, half of the 2. With a single LOD there is no blending between
        // LODs to disturb the comparison.
        const CMeshBuildData limb = describeLimb();
        CMeshBuildData moved = limb;
        for (CVector &vertex : moved.Vertices)
            vertex.y += 2;
        CMeshBase::CMeshBaseBuildData base;
        base.Materials = {makeMaterial()};
        base.BSNames = {"moved"};
        base.DefaultBSFactors = {0};
        auto mesh = std::make_unique<CMeshMRM>();
        mesh->build(base, limb, std::array{&std::as_const(moved)}, {.NumLods = 1});
        return mesh;
    }

    // Filled by drawGrouped with the passes that the skin did not draw at once.
    std::vector<CSkinSpecularPass> Deferred;
};

TEST_F(MRMDrawing, TheBudgetChoosesALodAndBlendsEveryValueOfItsVertices)
{
    // Five columns of vertices at x from 0 to 4, and 4 * 4 * 2 = 32 triangles in the finest LOD.
    CMeshBuildData grid = describeGrid(4, 4);
    grid.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
    // Red grows by 48 per unit of x and reaches 192 at x = 4, which still fits its byte. The
    // texture coordinate is x / 4. Both are linear in x, so after a blend they can be checked from
    // the blended position alone.
    for (CMesh::CFace &face : grid.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            corner.Color.R = uint8(grid.Vertices[corner.Vertex].x * 48);
    auto *instance = place(makeProgressiveMesh(grid, {.NumLods = 2, .Divisor = 4}));
    const CLevelDetailCurve &curve = *instance->getSkinLevelDetail();
    // Turns a level into a budget between the face counts of the coarsest and the finest LOD, a
    // little past that level. For 0.25 the budget lies 0.3 of the way up, and the blend expected
    // of it is still 0.25.
    const auto budgetFor = [&](float level)
    { return float(curve.MinFaceCount) + (level + 0.05f) * float(curve.MaxFaceCount - curve.MinFaceCount); };

    // A budget below the smallest count is raised to it, so the coarsest LOD is drawn whole
    // instead of nothing.
    EXPECT_EQ(drawAlone(instance, 0).size(), 3 * curve.MinFaceCount);
    // Just above the coarsest count the finer LOD is drawn already, with all its triangles but its
    // vertices still at their coarse ends. That gives the same corners as the finest drawing,
    // which the blend below needs.
    const TPoints coarse = drawAlone(instance, budgetFor(1e-4f));
    TPoints expected = drawAlone(instance);
    ASSERT_EQ(expected.size(), 3 * 32u);
    for (size_t corner = 0; corner < expected.size(); ++corner)
        expected[corner] = blendVector(coarse.at(corner), expected[corner], 0.25f);

    // From here the budget comes by way of the balanced triangle count kept in the instance, not
    // as an argument.
    instance->setNumTrianglesAfterLoadBalancing(budgetFor(0.25f));
    instance->Shape->render(&Driver, instance, false);
    EXPECT_TRUE(Driver.Draws.empty()) << "nothing is blended";
    instance->Shape->render(&Driver, instance, true);
    const CRecordingDriver::CDraw &draw = Driver.Draws.at(0);
    expectNear(draw.Positions, expected, 1e-3f);
    // The flag has to be on in the state recorded with the draw and off again in the driver
    // afterwards, or it would leak into whatever is drawn next.
    EXPECT_TRUE(draw.State.SkinRenderFlag && !Driver.State.SkinRenderFlag);
    for (size_t corner = 0; corner < expected.size(); ++corner)
    {
        // A triangle that vanishes may keep values of its own to the end.
        const CVector *triangle = &coarse[corner - corner % 3];
        if ((triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]).norm() < 0.01f)
            continue;
        EXPECT_NEAR(draw.UVs[corner].u, expected[corner].x / 4, 1e-3);
        EXPECT_NEAR(draw.Colors[corner].R, expected[corner].x * 48, 2);
    }

    // The profile counts the 32 triangles of the LOD that is drawn, not the smaller budget that
    // chose it.
    instance->Shape->profileSceneRender(nullptr, instance, true);
    EXPECT_EQ(Scene.getProfileResults().MeshMRM.Normal.NumTriangles, 32u);
}

TEST_F(MRMDrawing, ASkinFollowsTheWeightedSumOfItsBones)
{
    auto *skin = place(makeProgressiveMesh(describeLimb()));
    // Both ends of the LOD range are kept, because the skin has to return to each of them exactly
    // once it is detached.
    const TPoints bindPose = drawAlone(skin);
    const TPoints coarseBindPose = drawAlone(skin, 0);
    CSkeletonModel *skeleton = makeSkeleton();
    ASSERT_TRUE(skeleton->bindSkin(skin));
    // A geometry whose skin is bound to a skeleton refuses to be written.
    EXPECT_THROW(storedBytes(geometryOf(skin)), KVMISC::EStream);

    pose(skeleton, {2, 0, 0}, 0);
    TPoints expected = bindPose;
    // Weights pass from the lowest bone to the next between z = 0.5 and z = 1.5. A point at z = 1
    // follows the moved bone by half and shifts by 1, one above 1.5 shifts by the full 2, and one
    // below 0.5 stays.
    for (CVector &point : expected)
        point.x += 2 * std::clamp(point.z - 0.5f, 0.f, 1.f);
    skin->renderSkin(1);
    expectNear(takeDrawn(), expected, 1e-5f);

    KVMISC::CAxisBox box;
    // Id 3 is the top bone of the limb. Bone 0 is the spare one, which has no vertex and therefore
    // no box.
    ASSERT_TRUE(skin->getSkinBoneBBox(box, 3));
    EXPECT_NEAR(box.getMax().z, 1, 1e-5);
    EXPECT_FALSE(skin->getSkinBoneBBox(box, 0));

    // Skinning must leave nothing behind: the comparisons are exact, without a tolerance.
    skeleton->detachSkeletonSon(skin);
    EXPECT_EQ(drawAlone(skin, 0), coarseBindPose);
    EXPECT_EQ(drawAlone(skin), bindPose);
}

TEST_F(MRMDrawing, PlainGroupedAndPackedSkinningAgree)
{
    CMeshBuildData limb = describeLimb();
    // Three harder vertices: one with three bones, one with four influences of which two name bone
    // 1, so that their 0.3 and 0.1 must add up, and one with a weight of 0.001 that is too small
    // for a byte, since 0.001 * 255 rounds to 0.
    limb.SkinWeights[20] = {{0, 1, 2}, {0.5f, 0.3f, 0.2f}};
    limb.SkinWeights[60] = {{2, 1, 0, 1}, {0.4f, 0.3f, 0.2f, 0.1f}};
    limb.SkinWeights[61] = {{1, 2}, {0.999f, 0.001f}};
    auto *plain = place(makeProgressiveMesh(limb));
    auto *packed = place(makeProgressiveMesh<CMeshMRMSkinned>(limb));
    expectNear(drawAlone(packed, 120), drawAlone(plain, 120), 0.01f);

    CSkeletonModel *skeleton = makeSkeleton();
    skeleton->bindSkin(plain);
    skeleton->bindSkin(packed);
    pose(skeleton, {0.5f, 0, 0}, 1);
    // Reading the record empties it, so everything is drawn again for the normals. The turn by one
    // radian is what makes them differ from the bind pose.
    for (const auto values : {&CRecordingDriver::CDraw::Positions, &CRecordingDriver::CDraw::Normals})
    {
        for (const float level : {0.f, 0.5f, 1.f})
        {
            plain->renderSkin(level);
            const TPoints expected = takeDrawn(values);
            drawGrouped(plain, level);
            // Plain and grouped skinning work on the same floats and must nearly coincide. The
            // packed skin keeps its positions and normals in 16 bits and its weights in bytes,
            // hence the wider tolerance.
            expectNear(takeDrawn(values), expected, 1e-5f);
            drawGrouped(packed, level);
            expectNear(takeDrawn(values), expected, 0.02f);
        }
    }

    // The caches built for skinning are of no use without a skeleton and must be gone after the
    // skin has left it.
    skeleton->detachSkeletonSon(packed);
    EXPECT_FALSE(packed->RawSkinCache || packed->ShiftedTriangleCache);
}

TEST_F(MRMDrawing, AGroupedSkinPutsItsSpecularPassesOff)
{
    CMeshBuildData limb = describeLimb();
    // One face gets the second material, and the others keep the first, whose shader makes its
    // pass one to be put off.
    limb.Faces[0].MaterialId = 1;
    std::vector materials(2, makeMaterial());
    materials[0].setShader(CMaterial::Shader4);
    auto *skin = place(makeProgressiveMesh(limb, {.NumLods = 1}, materials));
    makeSkeleton()->bindSkin(skin);

    drawGrouped(skin, 1);
    ASSERT_EQ(Deferred.size(), 1u);
    EXPECT_EQ(Deferred[0].SkinIndex, 9);
    // The pass with the single face is drawn at once, and the put-off pass with the other faces
    // follows when drawGrouped goes through Deferred.
    ASSERT_EQ(Driver.Draws.size(), 2u);
    EXPECT_EQ(Driver.Draws[0].getPrimitiveCount(), 1u);
    EXPECT_EQ(Driver.Draws[1].getPrimitiveCount(), limb.Faces.size() - 1);
}

TEST_F(MRMDrawing, BlendShapesShowOnEveryPathAndStayOutOfTheFile)
{
    auto mesh = makeMovedLimb();
    // Taken before anything is drawn. Morphing works on the vertices of the geometry, and none of
    // it may reach the file.
    const Bytes stored = storedBytes(*mesh);
    auto *skin = place(std::move(mesh));

    TPoints expected = drawAlone(skin);
    for (CVector &point : expected)
        point.y += 1;
    skin->setBlendShapeWeight("moved", 50);
    expectNear(drawAlone(skin), expected, 1e-5f);
    EXPECT_EQ(storedBytes(static_cast<CMeshMRM &>(*skin->Shape)), stored);

    CSkeletonModel *skeleton = makeSkeleton();
    skeleton->bindSkin(skin);
    // pose renders the scene, and a hidden skin is not drawn there, so the grouped call below has
    // to do the morphing by itself.
    skin->hide();
    pose(skeleton, {}, 0);
    drawGrouped(skin, 1);
    expectNear(takeDrawn(), expected, 1e-5f);
    geometryOf(skin).renderSkin(skin, 1);
    expectNear(takeDrawn(), expected, 1e-5f);
}

TEST_F(MRMDrawing, AGroupedSkinMorphsItsBindPoseWhateverTheOtherPathsLeftInTheVertices)
{
    auto *skin = place(makeMovedLimb());
    const TPoints bindPose = drawAlone(skin);
    skin->setBlendShapeWeight("moved", 50);
    // Leaves the vertices morphed by half before the skin is bound. The grouped path must start
    // from the bind pose, or the lift would be counted twice.
    drawAlone(skin);

    CSkeletonModel *skeleton = makeSkeleton();
    skeleton->bindSkin(skin);
    skin->hide();
    pose(skeleton, {2, 0, 0}, 0);
    // Weight 0 comes second, when the vertices have just been morphed: the lift has to vanish
    // again.
    for (const float weight : {50.f, 0.f})
    {
        skin->setBlendShapeWeight("moved", weight);
        geometryOf(skin).renderSkin(skin, 1);
        TPoints expected = takeDrawn();
        drawGrouped(skin, 1);
        expectNear(takeDrawn(), expected, 1e-5f);
        // The pose shifts along x alone, so y is the bind pose plus the lift: 50 / 50 = 1, then 0.
        // The second grouped drawing in a row shows that lifts do not add up from call to call.
        for (size_t index = 0; index < expected.size(); ++index)
            expected[index].y = bindPose[index].y + weight / 50;
        drawGrouped(skin, 1);
        expectNear(takeDrawn(), expected, 1e-5f);
    }
}

TEST_F(MRMDrawing, TheBoxesOfTheBonesAreThoseOfTheBindPoseWhateverWasMorphedBefore)
{
    auto *plain = place(makeMovedLimb());
    auto *morphed = place(makeMovedLimb());
    // This limb is drawn fully morphed before it is bound, so its vertices are lifted by 2 when
    // the boxes are asked for.
    morphed->setBlendShapeWeight("moved", 100);
    drawAlone(morphed);
    for (auto *skin : {plain, morphed})
        makeSkeleton()->bindSkin(skin);

    // The upper two bones of the limb, after the spare one. Boxes and spheres must be equal to the
    // last bit.
    for (const uint32 bone : {2, 3})
    {
        KVMISC::CAxisBox expected;
        KVMISC::CAxisBox box;
        ASSERT_TRUE(plain->getSkinBoneBBox(expected, bone));
        ASSERT_TRUE(morphed->getSkinBoneBBox(box, bone));
        EXPECT_EQ(box.getCenter(), expected.getCenter()) << bone;
        EXPECT_EQ(box.getHalfSize(), expected.getHalfSize()) << bone;
    }
    const auto &expected = *plain->getSkinBoneSphere();
    const auto &spheres = *morphed->getSkinBoneSphere();
    ASSERT_EQ(spheres.size(), expected.size());
    for (size_t bone = 0; bone < spheres.size(); ++bone)
        EXPECT_TRUE(spheres[bone].Center == expected[bone].Center && spheres[bone].Radius == expected[bone].Radius);
}

TEST_F(MRMDrawing, TheShadowSkinIsPosedDrawnAndHitByRays)
{
    auto *skin = place(makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()));
    EXPECT_FALSE(skin->supportShadowSkinGrouping());
    const auto &names = geometryOf(skin).getBonesNames();
    // Shadow vertices name a bone by its place in the geometry's own list of names, not by its id
    // in a skeleton.
    const auto top = uint32(std::ranges::find(names, "bone2") - names.begin());
    geometryOf(skin).setShadowSkin({{{-1, -1, 3}, top}, {{1, -1, 3}, top}, {{0, 1, 3}, top}}, {0, 1, 2});
    CSkeletonModel *skeleton = makeSkeleton();
    skeleton->bindSkin(skin);
    pose(skeleton, {0, 0, 2}, 0);

    CVertexStreamManager stream;
    stream.init(&Driver, CVertexBuffer::PositionFlag, 10, 1, "shadows");
    // Four vertices are left free for another skin. The shadow has three, so room for two is
    // refused, and 4 + 3 = 7 vertices are unlocked.
    uint8 *vertices = stream.lock() + 4 * sizeof(CVector);
    EXPECT_EQ(skin->renderShadowSkinGeom(2, vertices), -1);
    EXPECT_EQ(skin->renderShadowSkinGeom(3, vertices), 3);
    stream.unlock(7);
    stream.activate();
    CMaterial caster;
    skin->renderShadowSkinPrimitives(caster, &Driver, 4);
    // bone2 is carried up by the shift of its father, so the triangle moves from z = 3 to z = 5.
    expectNear(takeDrawn(), {{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}, 1e-5f);

    float dist2D = -1;
    float distZ = -1;
    // The origin lies inside the triangle in x and y, hence the distance of 0, and the depth is
    // that of the posed triangle.
    ASSERT_TRUE(skin->intersectSkin(CMatrix(), dist2D, distZ, true));
    EXPECT_EQ(dist2D, 0);
    EXPECT_NEAR(distZ, 5, 1e-5);
}

TEST_F(MRMDrawing, APackedSkinRefusesBonesBeyondItsByte)
{
    const auto mesh = makeProgressiveMesh<CMeshMRMSkinned>(describeLimb());
    const Bytes stored = storedBytes(*mesh);
    // With 254 spare bones the limb gets the ids 254, 255 and 256, and the last does not fit in a
    // byte. The refusal must come before anything is changed, so the stored bytes stay the same.
    EXPECT_THROW(mesh->computeBonesId(makeSkeleton(254)), KVMISC::Exception);
    EXPECT_EQ(storedBytes(*mesh), stored);
}

TEST_F(MRMDrawing, ASkinThatCannotHoldTheSkeletonsBoneIdsIsNotBoundAndStaysDrawnByItself)
{
    auto *skin = place(makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()));
    const TPoints bindPose = drawAlone(skin);
    CSkeletonModel *large = makeSkeleton(254);
    // bindSkin turns the refusal into false and leaves the skin without a father. The same skin
    // can then be bound to a skeleton with small ids.
    EXPECT_FALSE(large->bindSkin(skin));
    EXPECT_FALSE(skin->getFatherSkeletonModel() || skin->isSkinned());
    EXPECT_EQ(drawAlone(skin), bindPose);

    Scene.deleteModel(large);
    CSkeletonModel *small = makeSkeleton();
    ASSERT_TRUE(small->bindSkin(skin));
    pose(small, {}, 0);
    drawGrouped(skin, 1);
    expectNear(takeDrawn(), bindPose, 0.02f);
}

TEST_F(MRMDrawing, OnlyThePlainLayoutIsGroupedAndAnEmptySkinDrawsNothing)
{
    CMeshBuildData limb = describeLimb();
    // Texture coordinates with three components do not fit the raw vertex that grouped skins
    // share.
    limb.NumCoords[0] = 3;
    EXPECT_FALSE(makeProgressiveMesh(limb)->getMeshGeom().supportsSkinGrouping());

    limb = describeLimb();
    limb.Faces.clear();
    auto *empty = place(makeProgressiveMesh<CMeshMRMSkinned>(limb));
    makeSkeleton()->bindSkin(empty);
    // With no vertex to write the destination is not touched, so a null one is allowed, and the
    // result is 0 rather than the -1 for lack of room.
    EXPECT_EQ(empty->renderSkinGroupGeom(1, 100, nullptr), 0);
    empty->renderSkinGroupPrimitives(0, Deferred, 0);
    EXPECT_TRUE(Driver.Draws.empty());
}

TEST_F(MRMDrawing, ASkinsNewDistancesReachItsSkeleton)
{
    auto *skin = place(makeProgressiveMesh(describeLimb()));
    CSkeletonModel *skeleton = makeSkeleton();
    ASSERT_TRUE(skeleton->bindSkin(skin));
    Scene.render();
    const float before = skeleton->getNumTriangles(40);
    ASSERT_EQ(before, skin->getNumTriangles(40));

    // At distance 40 the skin is now far beyond its coarsest distance, so its count falls. The
    // skeleton takes the new sum over at the next render of the scene.
    skin->setMRMDistances(1, 2, 3);
    Scene.render();
    EXPECT_LT(skin->getNumTriangles(40), before);
    EXPECT_EQ(skeleton->getNumTriangles(40), skin->getNumTriangles(40));
}

TEST_F(MRMDrawing, NewDistancesReachTheSkeletonsOfEveryInstanceOfTheShape)
{
    CProgressiveMesh *shape = makeProgressiveMesh(describeLimb()).release();
    auto *first = static_cast<CProgressiveMeshInstance *>(shape->createInstance(Scene));
    auto *second = static_cast<CProgressiveMeshInstance *>(shape->createInstance(Scene));
    CSkeletonModel *skeletons[] = {makeSkeleton(), makeSkeleton()};
    ASSERT_TRUE(skeletons[0]->bindSkin(first));
    ASSERT_TRUE(skeletons[1]->bindSkin(second));
    Scene.render();
    const float before = first->getNumTriangles(40);
    ASSERT_EQ(skeletons[1]->getNumTriangles(40), before);

    // The shape is shared: one instance's distances are those of all, and so is a change on the shape.
    first->setMRMDistances(1, 2, 3);
    Scene.render();
    ASSERT_LT(first->getNumTriangles(40), before);
    for (CSkeletonModel *skeleton : skeletons)
        EXPECT_EQ(skeleton->getNumTriangles(40), first->getNumTriangles(40));
    // These distances bring back the first count, now by way of the shape instead of an instance.
    shape->changeDistances(5, 30, 200);
    Scene.render();
    for (CSkeletonModel *skeleton : skeletons)
        EXPECT_EQ(skeleton->getNumTriangles(40), before);
}

TEST_F(MRMDrawing, AGroupedSkinWhoseShapeTakesAnotherGeometryWritesTheVerticesOfThatOne)
{
    auto *mesh = makeProgressiveMesh(describeLimb(), {.NumLods = 1}).release();
    auto *skin = static_cast<CProgressiveMeshInstance *>(mesh->createInstance(Scene));
    ASSERT_TRUE(makeSkeleton()->bindSkin(skin));
    Scene.render();
    std::vector<CRawSkinVertex> posed(5000);
    const auto into = [](std::vector<CRawSkinVertex> &vertices) { return reinterpret_cast<uint8 *>(vertices.data()); };
    const sint32 before = skin->renderSkinGroupGeom(1, 5000, into(posed));

    // Built once each, the two geometries have been through as many builds.
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    // The second limb has fewer vertices than the first. The old instance stays bound while its
    // shape changes under it.
    mesh->build(base, makeProgressiveMesh(describeLimb(3, 1, 4), {.NumLods = 1})->getMeshGeom());
    auto *fresh = static_cast<CProgressiveMeshInstance *>(mesh->createInstance(Scene));
    ASSERT_TRUE(makeSkeleton()->bindSkin(fresh));
    const sint32 count = fresh->renderSkinGroupGeom(1, 5000, into(posed));
    ASSERT_LT(count, before);
    // The room is exactly what the new geometry needs. A skin that still held the first one would
    // need more and return -1.
    EXPECT_EQ(skin->renderSkinGroupGeom(1, uint32(count), into(posed)), count);
}

TEST_F(MRMDrawing, ASkinTakesOffItsSkeletonTheBonesThatItCountedWhateverItsShapeWasGivenSince)
{
    // The two-bone limb does not reach bone2, so the skeleton has no reason to compute it.
    auto *mesh = makeProgressiveMesh(describeLimb(2), {.NumLods = 1}).release();
    auto *lower = static_cast<CProgressiveMeshInstance *>(mesh->createInstance(Scene));
    CSkeletonModel *skeleton = makeSkeleton();
    ASSERT_TRUE(skeleton->bindSkin(lower));
    Scene.render();
    const uint32 top = skeleton->getBoneIdByName("bone2");
    ASSERT_FALSE(skeleton->isBoneComputed(top));

    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    mesh->build(base, describeLimb(3), {}, {.NumLods = 1});
    auto *whole = static_cast<CProgressiveMeshInstance *>(mesh->createInstance(Scene));
    ASSERT_TRUE(skeleton->bindSkin(whole));
    // The shape now names three bones, but this skin counted two when it was bound. Taking off
    // three would drop bone2 while the other skin still follows it.
    skeleton->detachSkeletonSon(lower);
    Scene.render();
    EXPECT_TRUE(skeleton->isBoneComputed(top));
    skeleton->detachSkeletonSon(whole);
    Scene.render();
    EXPECT_FALSE(skeleton->isBoneComputed(top));
}

TEST_F(MRMDrawing, ASkinDrawnWithoutItsSkeletonHasTheTangentsOfItsBindPose)
{
    CMeshBuildData limb = describeLimb();
    limb.VertexFlags |= CVertexBuffer::TexCoord1Flag;
    // The second texture coordinate has three components and holds the tangent, here along y at
    // each corner.
    limb.NumCoords[1] = 3;
    for (CMesh::CFace &face : limb.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            corner.Uvws[1] = CVector::J;
    limb.MeshVertexProgram = new CMeshVPPerPixelLight;
    auto *skin = place(makeProgressiveMesh(limb, {.NumLods = 1}));
    const auto drawTangents = [&]
    {
        geometryOf(skin).render(&Driver, skin, FullBudget, AllMaterials, 1);
        std::vector<CUV> tangents;
        for (const CRecordingDriver::CDraw &draw : std::exchange(Driver.Draws, {}))
            tangents.insert(tangents.end(), draw.UVs1.begin(), draw.UVs1.end());
        return tangents;
    };
    const std::vector<CUV> bindPose = drawTangents();
    ASSERT_FALSE(bindPose.empty());

    CSkeletonModel *skeleton = makeSkeleton();
    ASSERT_TRUE(skeleton->bindSkin(skin));
    // Turning J by one radian about the x axis brings its y from 1 to about 0.54, so tangents left
    // over from the pose would show in the two components that are recorded.
    pose(skeleton, {}, 1);
    skeleton->detachSkeletonSon(skin);
    EXPECT_EQ(drawTangents(), bindPose);
}

} // namespace
