/*
 * Runs scenes through whole frames and compares the models drawn, and their order where it
 * matters, with what the test set up. SceneFrame joins the test fixture to CProbeScene, so that
 * each test gets its own Scene, Camera, Probe shape and Drawn list. A typical test adds probes,
 * changes their links, visibility or place, calls renderFrames and checks the list it returns.
 * World places and visibility are worked out during a frame, so checks of them mostly follow one.
 * Calls that must be refused sit in a block with a CExpectedAssertion, which confines the expected
 * assertion to that call.
 */
#include "support/3d/meshes.h"
#include "support/3d/probe_scene.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

using namespace KV3D;
using namespace KVTEST;

namespace
{

class SceneFrame : public testing::Test, public CProbeScene
{
};

void expectNear(const CVector &actual, const CVector &expected)
{
    // The tolerance is an absolute distance, not a share of the size. A vector with a component
    // that is not a number fails too, since no comparison with its norm is true.
    EXPECT_LT((actual - expected).norm(), 1e-3) << actual.toString() << " is not " << expected.toString();
}

/// The cube from -10 to 10, closed all round.
CCluster makeRoom()
{
    CCluster room;
    const CVector axes[] = {CVector::I * 10, CVector::J * 10, CVector::K * 10};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Taking the next two axes in cyclic order makes u cross v point along out. For axis 0 the
        // first face runs through (10,0,0), (10,10,0) and (10,0,10), whose normal is +I. The
        // opposite face swaps u and v, which turns its normal to -I, so both are wound alike as
        // seen from the middle of the room.
        const CVector &out = axes[axis], &u = axes[(axis + 1) % 3], &v = axes[(axis + 2) % 3];
        room.addFace(out, out + u, out + v);
        room.addFace(-out, -out - v, -out - u);
    }
    return room;
}

} // namespace

TEST(Transformable, TurnsAboutItsPivotAndComposesOnlyWhenTouched)
{
    CTransform model;
    model.setPivot(CVector::I);
    model.setRotQuat(CQuat(CVector::K, std::numbers::pi_v<float> / 2));
    expectNear(model.getMatrix().mulPoint(CVector::I), CVector::I);
    expectNear(model.getMatrix().getPos(), {1, -1, 0});
    // The matrix was asked for twice after two setters, yet its date has moved by one: the setters
    // mark it as out of date and the first request composes it.
    EXPECT_EQ(model.getMatrixDate(), 1u);

    // The model is still in the mode that composes its matrix from parts, in which setting a whole
    // matrix is refused.
    const CExpectedAssertion wrongMode("_Mode==DirectMatrix");
    model.setMatrix(CMatrix::Identity);
}

TEST(Transformable, LooksStraightDownUpAndAtItsOwnPlaceWithARotation)
{
    const struct
    {
        CVector Target, I, J, K;
    } cases[] = {{{0, 0, -40}, CVector::I, -CVector::K, CVector::J},
                 {{0, 0, 40}, CVector::I, CVector::K, -CVector::J},
                 {{0, 0, 10}, CVector::I, CVector::J, CVector::K}};
    for (const auto &[target, i, j, k] : cases)
    {
        CTransform model;
        model.lookAt({0, 0, 10}, target);
        expectNear(model.getMatrix().getI(), i);
        expectNear(model.getMatrix().getJ(), j);
        expectNear(model.getMatrix().getK(), k);
        expectNear(model.getMatrix().getPos(), {0, 0, 10});
    }
}

TEST_F(SceneFrame, ACameraAboveItsTargetSeesIt)
{
    CTransformShape *target = addProbe({0, 0, 0});
    // The far distance of 100 leaves the target, 50 below, well within the depth range, so the
    // outcome hangs on the camera's orientation alone.
    Camera->setFrustum(0.01f, 0.01f, 0.1f, 100);
    Camera->build({.Pos = {0, 0, 50}, .TargetPos = {0, 0, 0}, .TargetMode = true});
    EXPECT_EQ(renderFrames(), TModels{target});
}

TEST_F(SceneFrame, DrawsOpaqueNearToFarThenTransparentByPriorityLayerAndFarToNear)
{
    const auto addGlass = [&](float depth, uint8 layer, uint8 priority)
    {
        CTransformShape *model = addProbe({0, depth, 0});
        // Without this the glass would stay in the opaque pass as well and be drawn there too.
        model->setOpacity(false);
        model->setTransparency(true);
        model->setOrderingLayer(layer);
        model->setTransparencyPriority(priority);
        return model;
    };
    Scene.getRenderTrav().setupTransparencySorting(1, 512);
    auto *urgent = addGlass(90, 0, 5), *nearGlass = addGlass(10, 2, 0), *farGlass = addGlass(60, 2, 0);
    auto *water = addGlass(5, 1, 0), *beneath = addGlass(2, 0, 0);
    auto *far = addProbe({0, 100.5f, 0}), *near = addProbe({0, 3, 0}), *middle = addProbe({5, 40, 0});
    // Three probes that must be missing from the list: one behind the camera, one too far aside,
    // and one at 50 whose distance limit is 49.
    addProbe({0, -5, 0});
    addProbe({30, 20, 0});
    addProbe({0, 50, 0})->setDistMax(49);

    // The opaque ones come first, by depth 3, 40 and 100.5. Among the transparent ones the
    // priority decides first, so urgent with 5 comes after those with 0. Then the layer decides,
    // 0, 1 and 2, and within layer 2 the glass at 60 comes before the one at 10.
    EXPECT_EQ(renderFrames(), (TModels{near, middle, far, beneath, water, farGlass, nearGlass, urgent}));

    // This reverses the layers alone: layer 2 now comes first, but still from far to near, and
    // urgent still comes last.
    Scene.setLayersRenderingOrder(false);
    Drawn.clear();
    Scene.beginPartRender();
    // The parts are drawn in the order of these calls, so the transparent models precede the
    // opaque ones this time.
    for (const uint32 part : {RenderFlare, RenderTransparent, RenderOpaque})
        Scene.renderPart(part);
    Scene.endPartRender();
    EXPECT_EQ(Drawn, (TModels{farGlass, nearGlass, water, beneath, urgent, near, middle, far}));

    // With the device lost a frame draws nothing, though the models are still there.
    Driver.Caps.DeviceLost = true;
    EXPECT_EQ(renderFrames(), TModels{});
}

// The sons' positions become relative to the father: (0,5,0) under (1,10,0) gives (1,15,0). A
// model that was told to show itself no longer takes its visibility from the father, which is why
// shown outlasts father->hide().
TEST_F(SceneFrame, ChildrenInheritPlaceAndVisibility)
{
    CTransform *father = Scene.createModel(TransformId);
    auto *heir = addProbe({0, 5, 0}), *shown = addProbe({0, 9, 0});
    father->hrcLinkSon(heir);
    father->hrcLinkSon(shown);
    shown->show();
    father->setPos({1, 10, 0});
    EXPECT_EQ(renderFrames(), (TModels{heir, shown}));
    expectNear(heir->getWorldPos(), {1, 15, 0});

    // The world date moves when the world matrix is computed again, so an unchanged date means
    // that a still frame did not recompute it.
    const sint64 date = heir->getWorldDate();
    renderFrames();
    EXPECT_EQ(heir->getWorldDate(), date) << "nothing moved";

    father->hide();
    EXPECT_EQ(renderFrames(), TModels{shown});
}

TEST_F(SceneFrame, TheSonsOfADeletedModelGoOnUnderTheRoot)
{
    CTransform *father = Scene.createModel(TransformId);
    CTransformShape *son = addProbe({0, 5, 0}), *freezing = addProbe({0, 6, 0});
    father->hrcLinkSon(son);
    father->hrcLinkSon(freezing);
    father->setPos({0, 10, 0});
    renderFrames();
    // No frame runs between the freeze and the deletion of the father, so the model loses the
    // father it would return to before the freeze has gone through a frame.
    freezing->freezeHRC();
    Scene.deleteModel(father);
    EXPECT_EQ(son->hrcGetParent(), Scene.getRoot());

    son->setPos({0, 50, 0});
    renderFrames(2);
    // Under the root the local position is the world position; nothing of the old father's
    // (0,10,0) is left in it.
    expectNear(son->getWorldPos(), {0, 50, 0});
    son->hide();
    EXPECT_EQ(renderFrames(), TModels{freezing});
    freezing->unfreezeHRC();
    EXPECT_EQ(freezing->hrcGetParent(), Scene.getRoot());
}

TEST_F(SceneFrame, AFrozenModelKeepsItsPlaceAndReturnsToItsFather)
{
    CTransform *father = Scene.createModel(TransformId);
    father->setPos({0, 10, 0});
    CTransformShape *model = addProbe({0, 5, 0});
    father->hrcLinkSon(model);

    // A freeze takes more than one frame to settle. Unfreezing after a single frame must neither
    // lose the model nor draw it twice.
    model->freezeHRC();
    renderFrames();
    model->unfreezeHRC();
    EXPECT_EQ(renderFrames(), TModels{model}) << "unfrozen halfway";

    model->freezeHRC();
    renderFrames(2);
    father->setPos({0, 20, 0});
    EXPECT_EQ(renderFrames(), TModels{model});
    // Frozen at 10 + 5 = 15, the model ignores the father's move to 20. Once unfrozen it hangs
    // below the father again and stands at 20 + 5 = 25.
    expectNear(model->getWorldPos(), {0, 15, 0});

    model->unfreezeHRC();
    EXPECT_EQ(renderFrames(), TModels{model});
    expectNear(model->getWorldPos(), {0, 25, 0});
}

TEST_F(SceneFrame, AFrozenModelIsHiddenAndShownAtOnce)
{
    CTransform *father = Scene.createModel(TransformId);
    CTransformShape *model = addProbe({0, 5, 0});
    father->hrcLinkSon(model);
    model->freezeHRC();
    renderFrames(3);

    model->hide();
    EXPECT_EQ(renderFrames(), TModels{});
    // While frozen the model is detached from its father, yet inheriting has to take up the
    // father's present visibility. Here the father is shown, so the model reappears; further down,
    // with the father hidden, the same call hides it.
    model->heritVisibility();
    EXPECT_EQ(renderFrames(), TModels{model});
    father->hide();
    renderFrames();
    model->show();
    model->heritVisibility();
    EXPECT_EQ(renderFrames(), TModels{}) << "its father is hidden";
    model->show();
    EXPECT_EQ(renderFrames(), TModels{model});
    model->unfreezeHRC();
    EXPECT_EQ(renderFrames(), TModels{model});
}

// The links start as father, model, son. Freezing takes the model out from below father, which
// lets father be hung below son. Returning the model to father would now close a ring of the
// three, so it goes to the root.
TEST_F(SceneFrame, AFrozenModelWhoseFatherWasHungBelowItReturnsUnderTheRoot)
{
    CTransformShape *father = addProbe({0, 10, 0}), *model = addProbe({0, 1, 0}), *son = addProbe({1, 0, 0});
    father->hrcLinkSon(model);
    model->hrcLinkSon(son);
    model->freezeHRC();
    renderFrames(2);
    son->hrcLinkSon(father);

    model->unfreezeHRC();
    EXPECT_EQ(model->hrcGetParent(), Scene.getRoot());
    const TModels &drawn = renderFrames();
    // Sets are compared because the question is whether the three are still drawn, not in what
    // order.
    EXPECT_EQ(std::set(drawn.begin(), drawn.end()), (std::set{father, model, son}));

    // A loop that the user tries to make above the former father is refused and does not hold the search up.
    CTransform *holder = Scene.createModel(TransformId);
    holder->hrcLinkSon(model);
    model->freezeHRC();
    renderFrames(2);
    CTransform *first = Scene.createModel(TransformId), *second = Scene.createModel(TransformId);
    first->hrcLinkSon(second);
    {
        const CExpectedAssertion loop("son is not this model nor above it");
        second->hrcLinkSon(first);
    }
    // The holder now has first above it. The climb from the holder, which checks that the model is
    // not among its ancestors, still ends at the root, so the model may return to the holder.
    first->hrcLinkSon(holder);
    model->unfreezeHRC();
    EXPECT_EQ(model->hrcGetParent(), holder);
}

TEST_F(SceneFrame, AModelIsNotHungBelowItselfNorBelowItsOwnSons)
{
    CTransform *father = Scene.createModel(TransformId);
    CTransformShape *model = addProbe({0, 5, 0}), *son = addProbe({0, 1, 0});
    father->hrcLinkSon(model);
    model->hrcLinkSon(son);
    // The casts give the braced list one element type; a list that mixes the two pointer types
    // would not compile.
    for (CTransform *below : {static_cast<CTransform *>(model), static_cast<CTransform *>(son)})
    {
        const CExpectedAssertion loop("son is not this model nor above it");
        below->hrcLinkSon(model);
    }
    EXPECT_EQ(model->hrcGetParent(), father);
    son->forceCompute();
    const TModels &drawn = renderFrames();
    EXPECT_EQ(std::set(drawn.begin(), drawn.end()), (std::set{model, son}));
}

// Clipping has links of its own, apart from those that carry position. Father clips the model here
// without being its parent, so a ring has to be refused in this graph as well.
TEST_F(SceneFrame, AModelIsNotClippedBelowItselfNorBelowWhatItClips)
{
    CTransform *father = Scene.createModel(TransformId);
    CTransformShape *model = addProbe({0, 5, 0});
    father->clipAddChild(model);
    // Both are hidden, so a model drawn in the first frame below could only come from a wrong
    // link. Showing the model afterwards must draw it exactly once.
    father->hide();
    model->hide();
    for (CTransform *above : {static_cast<CTransform *>(model), father})
    {
        const CExpectedAssertion loop("son is not this model nor above it");
        model->clipAddChild(above);
    }
    EXPECT_EQ(model->clipGetNumChildren(), 0u);
    EXPECT_EQ(renderFrames(), TModels{});
    model->show();
    EXPECT_EQ(renderFrames(), TModels{model});
}

// Compares the grid with a plain test of each model. The models are frozen so that the grid takes
// them, and two frames run before the first comparison so that they are settled in it.
TEST_F(SceneFrame, TheQuadGridShowsWhatTestingEveryModelWould)
{
    KVMISC::CRandom random;
    const auto coordinate = [&] { return static_cast<float>(random.next() % 4000 - 2000); };
    TModels models;
    for (int index = 0; index < 600; ++index)
    {
        models.push_back(addProbe({coordinate(), coordinate(), 0}));
        // Subtracting 300 makes part of the limits negative, which the check below treats as no
        // limit.
        models.back()->setDistMax(static_cast<float>(random.next() % 1500 - 300));
        models.back()->freezeHRC();
    }
    Camera->setFrustum(0.2f, 0.2f, 0.1f, 1500);
    renderFrames(2);
    {
        const CLogCapture log;
        // The log shows that the grid does hold cells, 8 by 8, so the comparison below is not made
        // with an empty grid.
        Scene.getQuadGridClipManager()->profile();
        EXPECT_TRUE(log.contains(" There is 64 clusters"));
    }

    for (int view = 0; view < 12; ++view)
    {
        // The small factor keeps the first six eyes near the middle, and the larger one spreads
        // the other six over much of the area, so that the grid's window has to move.
        const CVector eye = CVector(coordinate(), coordinate(), 0) * (view < 6 ? 0.05f : 0.8f);
        Camera->lookAt(eye, {coordinate(), coordinate(), 0});
        renderFrames();

        std::vector<CPlane> pyramid;
        Camera->buildCameraPyramid(pyramid, true);
        std::multiset<CTransformShape *> expected;
        // The expected result is built without the grid: a model counts if its shape touches the
        // pyramid and the eye is no farther than its limit, a distance equal to the limit
        // included.
        for (CTransformShape *model : models)
            if (Probe->clip(pyramid, model->getWorldMatrix()) &&
                (model->getDistMax() < 0 || (model->getWorldPos() - eye).norm() <= model->getDistMax()))
                expected.insert(model);
        // Multisets keep repeats, so a model that the grid reports from two places fails here.
        EXPECT_EQ(std::multiset(Drawn.begin(), Drawn.end()), expected) << view;
    }
}

// The cases run in order on one grid, and each moves the window on from where the last one left
// it. Shuffling them would change which cells are kept behind.
TEST_F(SceneFrame, TheQuadGridWindowFollowsTheCameraAlongEitherAxis)
{
    const struct
    {
        CVector Camera;
        CVector Model;
        bool Inside;
    } cases[] = {
        // Cells of 10 within 15 of the camera: from -2 to 1 on both axes.
        {{0, 0, 0}, {5, 5, 0}, true},
        {{0, 0, 0}, {25, 5, 0}, false},
        // Along x alone: from 7, one cell kept behind, to 11.
        {{100, 0, 0}, {105, 5, 0}, true},
        {{100, 0, 0}, {-15, 5, 0}, false},
        // Then along y alone.
        {{100, 100, 0}, {105, 105, 0}, true},
        {{100, 100, 0}, {105, 5, 0}, false},
    };
    TModels models;
    for (const auto &example : cases)
        models.push_back(addProbe(example.Model));
    renderFrames();

    CQuadGridClipManager &grid = *Scene.getQuadGridClipManager();
    // Cells are 10 wide, so a model at 25 lies in cell 2, just past the window's last cell 1. With
    // the camera at x = 100 the reach is 85 to 115, cells 8 to 11, with cell 7 kept behind.
    grid.init(10, 1, 100, 15);
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        grid.updateClusters(cases[index].Camera);
        // Linking succeeds only if the model's cell lies in the present window. The one at x = -15
        // is in cell -2, which the first window held and the second has left.
        EXPECT_EQ(grid.linkModel(models[index]), cases[index].Inside) << index;
    }
}

TEST_F(SceneFrame, AModelDeletedDuringTheFrameIsNotDrawnAndGoesAtItsEnd)
{
    CTransformShape *near = addProbe({0, 5, 0});
    // A weak reference, so that the test can ask whether the model still exists without keeping it
    // alive.
    const CWeakRefPtr<CTransformShape> far = addProbe({0, 50, 0});
    Probe->OnRender = [&](CTransformShape &model)
    {
        Drawn.push_back(&model);
        // The far model has already passed clipping when the near one is drawn. Deleting it now
        // must take it off the list of what is still to be drawn, but leave the object in place
        // until the frame ends. The second call must not delete it twice.
        Scene.deleteModel(far);
        Scene.deleteModel(far);
        EXPECT_TRUE(far);
    };
    EXPECT_EQ(renderFrames(), TModels{near});
    EXPECT_FALSE(far);

    Scene.deleteModel(near);
    Scene.render(false);
    addProbe({})->setForceClipRoot(true);
    Scene.release();
    Scene.release();
    // An instance holds its shape, so a count of one means that no instance survived the release
    // and that the fixture's own reference is the last.
    EXPECT_EQ(Probe->StrongCount, 1);
}

// The model stands at 600 and the grid sorts models by their limit, so a new limit has to move it
// within the grid. Limits of 800 and 700 reach it, 500 does not, and -1 means no limit.
TEST_F(SceneFrame, AFrozenModelInTheQuadGridIsSeenAsFarAsItsNewestDistance)
{
    Camera->setFrustum(0.2f, 0.2f, 0.1f, 2000);
    CTransformShape *model = addProbe({0, 600, 0});
    model->setDistMax(100);
    model->freezeHRC();
    EXPECT_EQ(renderFrames(2), TModels{});
    for (const float distMax : {800.f, 700.f, 500.f, -1.f})
    {
        model->setDistMax(distMax);
        EXPECT_EQ(renderFrames(), (distMax < 600 && distMax >= 0 ? TModels{} : TModels{model})) << distMax;
    }
}

TEST_F(SceneFrame, AFrozenModelWithoutAPlaceHidesNoOtherInTheQuadGrid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One model has no position and the other no finite extent, so neither can be given a cell by
    // its bounds.
    CTransformShape *lost = addProbe({nan, 50, 0});
    CTransformShape *endless = addProbe({0, 60, 0});
    endless->setScale({inf, 1, 1});
    for (CTransformShape *model : {lost, endless})
        model->freezeHRC();
    renderFrames();

    CTransformShape *model = addProbe({0, 50, 0});
    model->freezeHRC();
    const TModels drawn = renderFrames(2);
    // Whether the two odd models are drawn is left open. The sound one, added later, must appear
    // once and not be lost or repeated because of them.
    EXPECT_EQ(std::ranges::count(drawn, model), 1);
}

TEST_F(SceneFrame, ADistanceMaximumThatIsNotANumberIsNoLimitForMovingAndFrozenModels)
{
    // Comparisons with a value that is not a number are false, so whether such a limit hid a model
    // would depend on how each test is phrased. The setters turn it into NoDistMax, on the shape
    // as on the instances.
    Probe->setDistMax(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Probe->getDistMax(), IShape::NoDistMax);

    Camera->setFrustum(0.2f, 0.2f, 0.1f, 2000);
    CTransformShape *moving = addProbe({1, 600, 0});
    CTransformShape *frozen = addProbe({-1, 600, 0});
    for (CTransformShape *model : {moving, frozen})
        model->setDistMax(std::numeric_limits<float>::quiet_NaN());
    frozen->freezeHRC();
    renderFrames();
    EXPECT_EQ(std::set(Drawn.begin(), Drawn.end()), (std::set{moving, frozen}));
    EXPECT_EQ(frozen->getDistMax(), IShape::NoDistMax);
}

// The number of cells grows with the square of radius over cell size: 1e5 / 400 is 250 cells each
// way, about 500 by 500. The steps multiply the memory further, and the largest uint32 plus one
// wraps to zero, so the size has to be checked without overflowing.
TEST_F(SceneFrame, AQuadGridWhoseWindowWouldNotFitInMemoryTakesNoModel)
{
    CTransformShape *model = addProbe({0, 50, 0});
    model->freezeHRC();
    const struct
    {
        uint32 Steps;
        float Radius;
    } cases[] = {{std::numeric_limits<uint32>::max(), 1500},
                 {std::numeric_limits<uint32>::max() - 1, 1500},
                 {100000, 1500},
                 {10, 1e9f},
                 {0, 1e5f},
                 {10, std::numeric_limits<float>::infinity()}};
    for (const auto &[steps, radius] : cases)
    {
        {
            const CExpectedAssertion refused("numDist");
            Scene.getQuadGridClipManager()->init(400, steps, 1000, radius);
        }
        // With no cells to hold it, the frozen model has to be found by the ordinary clipping, and
        // exactly once.
        EXPECT_EQ(renderFrames(3), TModels{model}) << steps << " " << radius;
    }
}

// With the camera at 500 the reach is -1000 to 2000, or -2.5 to 5 in cells of 400. That needs
// columns -3 to 5, and column -4 is kept because the camera moved away from it, which makes 9
// columns by 8 rows, 72 cells.
TEST(QuadGridClipManager, OutsideAnySceneFollowsTheCameraAndKeepsACellOnTheSideLeftBehind)
{
    const struct
    {
        float CameraX;
        const char *Cells;
    } steps[] = {{0, " There is 64 clusters"},     // from -4 to 4 on both axes
                 {100, " There is 64 clusters"},   // the same
                 {500, " There is 72 clusters"},   // from -4, kept, to 5
                 {5000, " There is 80 clusters"},  // from 7 to 17: every cell is new
                 {4800, " There is 80 clusters"}}; // from 7 to 16, and 17 kept
    CQuadGridClipManager grid;
    grid.init(400, 10, 1000, 1500);
    for (const auto &[cameraX, cells] : steps)
    {
        grid.updateClusters({cameraX, 0, 0});
        const CLogCapture log;
        grid.profile();
        EXPECT_TRUE(log.contains(cells)) << cameraX;
    }
}

TEST_F(SceneFrame, TheRootsStayAndAFrozenModelOutlivesTheQuadGridThatClippedIt)
{
    CTransformShape *model = addProbe({0, 10, 0});
    model->freezeHRC();
    EXPECT_EQ(renderFrames(2), TModels{model});

    for (CTransform *root : {Scene.getRoot(), static_cast<CTransform *>(Scene.getRootCluster()),
                             static_cast<CTransform *>(Scene.getSkeletonClipRoot())})
    {
        // The scene needs its roots for as long as it lives, so deleting one is refused.
        const CExpectedAssertion refused("root");
        Scene.deleteModel(root);
    }
    // Unlike the roots, the grid may be deleted. The scene then forgets its pointer, and the
    // frozen model that the grid clipped has to be clipped elsewhere to stay visible.
    Scene.deleteModel(Scene.getQuadGridClipManager());
    EXPECT_EQ(Scene.getQuadGridClipManager(), nullptr);
    EXPECT_EQ(renderFrames(2), TModels{model});

    Scene.createQuadGridClipManager();
    EXPECT_NE(Scene.getQuadGridClipManager(), nullptr);
    EXPECT_EQ(renderFrames(), TModels{model});
}

TEST_F(SceneFrame, TheRootsAreMadeOnceAScene)
{
    CTransformShape *model = addProbe({0, 10, 0});
    {
        const CExpectedAssertion refused("roots");
        // The fixture has already made the roots. A second set would cut the existing models off
        // from the scene, so the call is refused and the probe is still drawn.
        Scene.createDefaultRoots();
    }
    EXPECT_EQ(renderFrames(2), TModels{model});
}

TEST_F(SceneFrame, APartRenderedOutsideAFrameDrawsNothing)
{
    CTransformShape *model = addProbe({0, 10, 0});
    EXPECT_EQ(renderFrames(), TModels{model});
    Scene.deleteModel(model);
    Drawn.clear();
    {
        const CExpectedAssertion refused("_IsRendering");
        // The model of the last frame has been deleted by now. A part drawn here from that frame's
        // lists would reach it, which is why parts are drawn only between beginPartRender and
        // endPartRender.
        Scene.renderPart(RenderAll);
    }
    EXPECT_EQ(Drawn, TModels{});
    EXPECT_EQ(renderFrames(), TModels{});
}

TEST(SceneSetUp, WhatNeedsTheRootsIsRefusedBeforeThem)
{
    CScene::registerDefaultModels();
    CRecordingDriver driver;
    CScene scene;
    scene.setDriver(&driver);
    {
        const CExpectedAssertion refused("getRootCluster()");
        scene.createQuadGridClipManager();
    }
    EXPECT_EQ(scene.getQuadGridClipManager(), nullptr);

    // With a camera and a driver set, the missing roots are the one thing left for render to
    // refuse.
    scene.setCam(scene.createModel<CCamera>(CameraId));
    {
        const CExpectedAssertion refused("_Root");
        scene.render();
    }
    EXPECT_EQ(scene.getRenderCount(), 0u);
}

// Each of the three root classes fails in turn while the others can still be made. The roots are
// made together or not at all, so that a later attempt on the same scene starts from nothing and
// succeeds.
TEST(SceneSetUp, RootsThatCannotBeMadeLeaveNoneBehind)
{
    CScene::registerDefaultModels();
    CScene scene;
    for (const KVMISC::CClassId &id : {TransformId, ClusterId, RootModelId})
    {
        CScene::registerModel(id, KVMISC::CClassId::Null, []() -> CTransform * { return nullptr; });
        {
            const CExpectedAssertion refused("the classes of the roots are registered");
            scene.createDefaultRoots();
        }
        EXPECT_EQ(scene.getRoot(), nullptr) << id.getValue();
        EXPECT_EQ(scene.getRootCluster(), nullptr) << id.getValue();
        EXPECT_EQ(scene.getSkeletonClipRoot(), nullptr) << id.getValue();
        // The classes are the library's again.
        CScene::registerDefaultModels();
    }

    scene.createDefaultRoots();
    ASSERT_NE(scene.getRootCluster(), nullptr);
    EXPECT_EQ(scene.getRootCluster()->Name, "ClusterRoot");

    CScene::registerModel(QuadGridClipManagerId, TransformId, []() -> CTransform * { return nullptr; });
    // No assertion is expected here: a grid that cannot be made leaves the pointer null, and the
    // call can be repeated.
    scene.createQuadGridClipManager();
    EXPECT_EQ(scene.getQuadGridClipManager(), nullptr);
    CScene::registerDefaultModels();
    scene.createQuadGridClipManager();
    EXPECT_NE(scene.getQuadGridClipManager(), nullptr);
}

TEST_F(SceneFrame, GroupsShareTheirPolygonBudget)
{
    Scene.setPolygonBalancingMode(PolygonBalancingOn);
    Probe->NumTriangles = 20000;
    auto *free = addProbe({0, 5, 0}), *first = addProbe({0, 6, 0});
    first->setLoadBalancingGroup("crowd");
    // The balance is smoothed over frames, so it is given time to settle before it is checked.
    renderFrames(50);
    EXPECT_FLOAT_EQ(first->getNumTrianglesAfterLoadBalancing(), 20000);

    CTransformShape *second = addProbe({0, 7, 0});
    second->setLoadBalancingGroup("crowd");
    // Cost follows the largest factor of the scale: 3 times 20000 is 60000. This model has no
    // group of its own naming, and joining two others in a crowd does not cut its share.
    free->setScale({1, 3, 2});
    renderFrames();
    // The crowd now asks for 40000 and each member gets 0.55 of its 20000. The cut is there in the
    // first frame, not spread over several.
    EXPECT_FLOAT_EQ(first->getNumTrianglesAfterLoadBalancing(), 11000) << "a rise counts at once";
    EXPECT_FLOAT_EQ(free->getNumTrianglesAfterLoadBalancing(), 60000);
    EXPECT_EQ(Scene.getNbFaceAsked(), 60000);

    Scene.deleteModel(second);
    renderFrames();
    // A fall in demand, by contrast, is taken gradually: the ratio goes halfway from 0.55 back to
    // 1, so 0.775 of 20000, which is 15500.
    EXPECT_FLOAT_EQ(first->getNumTrianglesAfterLoadBalancing(), 20000 * (0.55f + 1) / 2);
}

TEST_F(SceneFrame, AFrameWhoseDemandIsNotANumberLeavesTheBudgetAsItWas)
{
    Scene.setPolygonBalancingMode(PolygonBalancingOn);
    Probe->NumTriangles = 20000;
    CTransformShape *model = addProbe({0, 6, 0});
    model->setLoadBalancingGroup("crowd");
    renderFrames(50);
    // One such value kept in a smoothed sum would spoil each later frame, as anything added to it
    // is not a number either. The frame has to be left out, so that the next one finds the settled
    // balance.
    Probe->NumTriangles = std::nanf("");
    renderFrames();
    Probe->NumTriangles = 20000;
    renderFrames();
    EXPECT_FLOAT_EQ(model->getNumTrianglesAfterLoadBalancing(), 20000);
}

// Here the group has no earlier good value to fall back on, because the broken shape spoils its
// sum from the first frame. The sound model then gets its full 10000.
TEST_F(SceneFrame, AGroupThatNeverAskedANumberGivesItsModelsWhatTheyAsk)
{
    Scene.setPolygonBalancingMode(PolygonBalancingOn);
    Probe->NumTriangles = 10000;
    const KVMISC::CCountedPtr<CProbeShape> broken = new CProbeShape;
    broken->NumTriangles = std::nanf("");
    CTransformShape *model = addProbe({0, 6, 0});
    model->setLoadBalancingGroup("crowd");
    CTransformShape *lost = broken->createInstance(Scene);
    lost->setPos({0, 8, 0});
    lost->setLoadBalancingGroup("crowd");
    for (int frame = 0; frame < 3; ++frame)
    {
        renderFrames();
        EXPECT_FLOAT_EQ(model->getNumTrianglesAfterLoadBalancing(), 10000) << frame;
    }
}

TEST_F(SceneFrame, ACameraFollowsItsTargetAndAnOrthographicOneSeesABox)
{
    CTransformShape *target = addProbe({30, 0, 0});
    Camera->build({.Pos = {}, .TargetPos = {30, 0, 0}, .Fov = 0.2f, .TargetMode = true, .UseFov = true});
    EXPECT_EQ(renderFrames(), TModels{target});
    // The tangent is taken of half the field of view, 0.2 / 2.
    EXPECT_NEAR(Camera->Frustum.Right, 0.1 * std::tan(0.1), 1e-6);
    Camera->setPos({30, 40, 0});
    EXPECT_EQ(renderFrames(), TModels{target});
    // From (30,40,0) the target at (30,0,0) lies along -J: the camera turned by itself when it was
    // moved.
    expectNear(Camera->getWorldMatrix().getJ(), -CVector::J);

    // The box is 10 wide and high, so it reaches 5 to each side at any depth. The corner is 4 off
    // both ways and inside. The four added below are 7 off at a depth of 90, where a widening
    // perspective view could take them in but the box does not.
    Camera->setFrustum(10, 10, 1, 100, false);
    CTransformShape *corner = addProbe({34, 35, 4});
    for (const CVector &aside : {CVector(7, 0, 0), CVector(-7, 0, 0), CVector(0, 0, 7), CVector(0, 0, -7)})
        addProbe(CVector(30, -50, 0) + aside);
    EXPECT_EQ(renderFrames(), (TModels{corner, target}));
}

TEST_F(SceneFrame, OnlyAModelThatCanCastAShadowCastsOne)
{
    CTransformShape *probe = addProbe({0, 10, 0});
    probe->enableCastShadowMap(true);
    EXPECT_FALSE(probe->getStateFlag(CTransform::IsCastingShadowMap));
}

TEST(CameraSetup, IsStoredAsPositionsRollFovAndTheTwoFlags)
{
    const CCameraSetup setup{.Pos = {1, 2, 3}, .TargetPos = {4, 5, 6}, .Roll = 0.25f, .Fov = 0.5f, .TargetMode = true};
    // The bytes are written out by hand, one byte, eight floats and two flags, 35 in all. A plain
    // round trip would miss a change made alike to writing and reading.
    const Bytes stored = CBytes().u8(0).f32(1, 2, 3, 4, 5, 6, 0.25f, 0.5f).u8(1, 0);
    EXPECT_EQ(storedBytes(setup), stored);
    const auto read = readStored<CCameraSetup>(stored);
    EXPECT_EQ(read.Roll, 0.25f);
    EXPECT_EQ(read.Fov, 0.5f);
    EXPECT_TRUE(read.TargetMode && !read.UseFov);
}

// Guest and passer-by stand in the same space but belong to different systems. A camera outside
// the house's system sees just the passer-by; once it finds its own system it is in the closed
// room and sees just the guest.
TEST_F(SceneFrame, MovingModelsAndRaysFindTheRoomTheyAreIn)
{
    CInstanceGroup house;
    house.build({}, {}, {makeRoom()}, {});
    ASSERT_TRUE(house.addToScene(Scene));

    CTransformShape *guest = addProbe({0, 5, 0}), *passerBy = addProbe({0, 6, 0});
    guest->setClusterSystem(&house);
    EXPECT_EQ(renderFrames(), TModels{passerBy});
    Camera->setClusterSystemAuto();
    EXPECT_EQ(renderFrames(), TModels{guest});
    guest->setPos({0, 30, 0});
    EXPECT_EQ(renderFrames(), TModels{});

    CVector end(0, 25, 0);
    EXPECT_EQ(Scene.findClusterSystemFromRay(&house, {}, end), &house);
    // The wall is at 10, and the end of the ray is pulled back to just inside it.
    expectNear(end, {0, 9.95f, 0});
    // The house is a local and is destroyed before the fixture's scene, so it has to leave the
    // scene first.
    house.removeFromScene(Scene);
}

TEST_F(SceneFrame, ARayCountsEachSystemOnceAndOfEquallyDeepOnesTakesTheLast)
{
    // Two houses on the same spot, both under the scene's own system: the ray from the second climbs to the root
    // cluster, which walks down through the first house's room before the second house's other room.
    CCluster room = makeRoom();
    // Open in both directions, so that the walk can leave a room for its parent and enter another
    // from there.
    room.FatherVisible = room.VisibleFromFather = true;
    CInstanceGroup first, second;
    first.build({}, {}, {room}, {});
    second.build({}, {}, {room, room}, {});
    ASSERT_TRUE(first.addToScene(Scene));
    ASSERT_TRUE(second.addToScene(Scene));
    // Equal parents make the houses equally deep, which the tie in this test depends on.
    ASSERT_EQ(first.getParentClusterSystem(), Scene.getGlobalInstanceGroup());
    ASSERT_EQ(second.getParentClusterSystem(), Scene.getGlobalInstanceGroup());

    CVector end(0, 5, 0);
    EXPECT_EQ(Scene.findClusterSystemFromRay(&second, {}, end), &first);
    expectNear(end, {0, 5, 0});
    second.removeFromScene(Scene);
    first.removeFromScene(Scene);
}

TEST_F(SceneFrame, ARayInAReleasedSceneFindsNothing)
{
    Scene.release();
    CVector end(0, 5, 0);
    {
        const CExpectedAssertion refused("getRootCluster()");
        EXPECT_EQ(Scene.findClusterSystemFromRay(nullptr, {}, end), nullptr);
    }
    // A refused search must leave the caller's end point as it was.
    EXPECT_EQ(end, CVector(0, 5, 0));
}

TEST_F(SceneFrame, AnInstanceStopsPlayingTheAutomaticAnimationsThatTheSceneLetsGo)
{
    auto mesh = makeMesh(describeBox());
    mesh->setAutoAnimated(true);
    Bank.add("box.shape", mesh.release());
    // The scene holds the only reference, so that letting it go deletes the set.
    auto *set = new CAnimationSet;
    auto animation = std::make_unique<CAnimation>();
    animation->addTrack("pos", std::make_unique<CTrackDefaultVector>(CVector(1, 2, 3)));
    // The animation is called box, which is the shape's name without its extension.
    set->addAnimation("box", std::move(animation));
    set->build();
    Scene.setAutomaticAnimationSet(set);
    CTransform *box = Scene.createInstance("box.shape");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getChannelMixer(), nullptr);
    // Handing over the set that the scene already holds must not delete it: letting go of the old
    // reference before taking the new one would drop the count to zero.
    Scene.setAutomaticAnimationSet(set);
    renderFrames();
    EXPECT_EQ(box->getPos(), CVector(1, 2, 3));

    Scene.setAutomaticAnimationSet(nullptr);
    EXPECT_EQ(box->getChannelMixer(), nullptr);
    // With the mixer gone nothing writes the position any more, so the value set here must outlast
    // the frames.
    box->setPos({4, 5, 6});
    renderFrames(2);
    EXPECT_EQ(box->getPos(), CVector(4, 5, 6));
}

// The first time sets the origin, 12 adds 2, and the step back to 9 counts as 0.01, which makes
// 2.01. The clock then goes on from 9.
TEST_F(SceneFrame, TimeNeverRunsBackwards)
{
    for (const double time : {10., 12., 9.})
        Scene.animate(time);
    EXPECT_FLOAT_EQ(Scene.getElapsedTime(), 0.01f);
    EXPECT_NEAR(Scene.getCurrentTime(), 2.01, 1e-6);
    Scene.animate(9.);
    EXPECT_EQ(Scene.getElapsedTime(), 0.f) << "a frame at the same time is a step of nothing";
    EXPECT_NEAR(Scene.getCurrentTime(), 2.01, 1e-6);

    for (const double time : {std::numeric_limits<double>::infinity(), 1e300, 1.})
    {
        Scene.animate(9.);
        Scene.animate(time);
        EXPECT_TRUE(std::isfinite(Scene.getCurrentTime())) << time;
    }
    // Of the loop's six calls the first repeats 9 and adds nothing. The other five are steps back
    // or impossible leaps and add 0.01 each: 2.01 + 0.05 = 2.06.
    EXPECT_NEAR(Scene.getCurrentTime(), 2.06, 1e-6);
}

// Freezing detaches the three from one another, so visibility can no longer come down the links
// during a frame and has to reach the frozen sons when it changes.
TEST_F(SceneFrame, AFrozenFatherHidesAndShowsTheFrozenSonsThatInheritFromIt)
{
    CTransformShape *father = addProbe({0, 10, 0}), *son = addProbe({1, 0, 0}), *grandson = addProbe({1, 0, 0});
    father->hrcLinkSon(son);
    son->hrcLinkSon(grandson);
    for (CTransform *model : {father, son, grandson})
        model->freezeHRC();
    renderFrames(3);

    father->hide();
    EXPECT_EQ(renderFrames(), TModels{});
    father->show();
    EXPECT_EQ(renderFrames().size(), 3u);
    son->show();
    father->hide();
    // The two are the son and the grandson, which inherits from the son and not from the hidden
    // father.
    EXPECT_EQ(renderFrames().size(), 2u) << "the son is shown on its own";
}

TEST_F(SceneFrame, AModelStillInARoomThatGoesIsSeenInTheOpenAir)
{
    auto house = std::make_unique<CInstanceGroup>();
    house->build({}, {}, {makeRoom()}, {});
    ASSERT_TRUE(house->addToScene(Scene));
    CTransformShape *guest = addProbe({0, 5, 0});
    guest->setClusterSystem(house.get());
    Camera->setClusterSystemAuto();
    ASSERT_EQ(renderFrames(), TModels{guest});

    // The room that held both guest and camera is gone, so both have to fall back to the scene's
    // own system to keep seeing each other.
    house->removeFromScene(Scene);
    EXPECT_EQ(renderFrames(), TModels{guest});
    house.reset();
    // The guest was given a plain pointer to the house. This frame runs after the house is
    // destroyed, so that pointer must no longer be followed.
    EXPECT_EQ(renderFrames(), TModels{guest});
}
