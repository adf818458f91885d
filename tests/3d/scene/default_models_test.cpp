/*
 * Checks the table that maps a class identifier to the function creating its model. Each test
 * calls CScene::registerDefaultModels before it makes a scene, because the scene creates its roots
 * and models through that table. The table is shared by the whole process and a registration
 * replaces the one before it, so a test that swaps a creator puts the defaults back afterwards.
 * The tests cover a creator that yields nothing, the exact class behind each listed identifier,
 * and registrations made by a library that is then unloaded.
 */
#include "wyx/3d/effect/flare_model.h"
#include "wyx/3d/effect/flare_shape.h"
#include "wyx/3d/effect/seg_remanence.h"
#include "wyx/3d/effect/seg_remanence_shape.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/mesh/mesh_instance.h"
#include "wyx/3d/mesh/mesh_multi_lod_instance.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/skeleton/skeleton_shape.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/3d/vegetation/vegetable_blend_layer_model.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/3d/water/wave_maker.h"
#include "wyx/misc/runtime/dynamic_library.h"

#include "support/expected_assertion.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace KV3D;

TEST(DefaultModels, AShapeWhoseModelClassMakesNoneMakesNoInstance)
{
    CScene::registerDefaultModels();
    CScene scene;
    scene.createDefaultRoots();
    // Counted, for an instance holds its shape.
    const struct
    {
        // The identifier that this shape's createInstance looks up. It must match the shape beside
        // it, or replacing the creator below would have no effect on the shape under test.
        KVMISC::CClassId Id;
        CCountedPtr<IShape> Shape;
    } cases[] = {{SkeletonModelId, new CSkeletonShape},
                 {MeshMRMInstanceId, new CMeshMRM},
                 {WaterModelId, new CWaterShape},
                 {WaveMakerModelId, new CWaveMakerShape},
                 {FlareModelId, new CFlareShape},
                 {SegRemanenceId, new CSegRemanenceShape},
                 {ParticleSystemModelId, new CParticleSystemShape}};
    for (const auto &[id, counted] : cases)
    {
        IShape &shape = *counted;
        // This replaces the default creator with one that returns null, so createInstance gets no
        // model to fill in and has to pass the null on instead of using it.
        CScene::registerModel(id, TransformShapeId, []() -> CTransform * { return nullptr; });
        EXPECT_EQ(shape.createInstance(scene), nullptr) << shape.getClassName();
        // The class is the library's again.
        CScene::registerDefaultModels();
        // A second call on the same shape shows that the earlier failure left it usable once the
        // creator is back.
        CTransformShape *instance = shape.createInstance(scene);
        EXPECT_NE(instance, nullptr) << shape.getClassName();
        scene.deleteModel(instance);
    }
}

TEST(DefaultModels, EachIdentifierCreatesItsOwnClass)
{
    const struct
    {
        KVMISC::CClassId Id;
        // A reference will do, since type_info objects live as long as the program.
        const std::type_info &Class;
    } cases[] = {
        {TransformId, typeid(CTransform)},
        {CameraId, typeid(CCamera)},
        {MeshBaseInstanceId, typeid(CMeshBaseInstance)},
        {MeshInstanceId, typeid(CMeshInstance)},
        {MeshMRMInstanceId, typeid(CMeshMRMInstance)},
        {MeshMRMSkinnedInstanceId, typeid(CMeshMRMSkinnedInstance)},
        {LandscapeModelId, typeid(CLandscapeModel)},
        {TransformShapeId, typeid(CTransformShape)},
        {SkeletonModelId, typeid(CSkeletonModel)},
        {MeshMultiLodInstanceId, typeid(CMeshMultiLodInstance)},
        {ClusterId, typeid(CCluster)},
        {FlareModelId, typeid(CFlareModel)},
        {WaterModelId, typeid(CWaterModel)},
        {WaveMakerModelId, typeid(CWaveMakerModel)},
        {VegetableBlendLayerModelId, typeid(CVegetableBlendLayerModel)},
        {RootModelId, typeid(CRootModel)},
        {PointLightModelId, typeid(CPointLightModel)},
        {SegRemanenceId, typeid(CSegRemanence)},
        {QuadGridClipManagerId, typeid(CQuadGridClipManager)},
        {ParticleSystemModelId, typeid(CParticleSystemModel)},
    };

    CScene::registerDefaultModels();
    CScene scene;
    scene.createDefaultRoots();
    for (const auto &[id, expected] : cases)
    {
        // The model is seen through its base pointer, and typeid on the dereferenced pointer gives
        // the class it was really made as. A derived class registered under its base's identifier,
        // or the reverse, therefore fails here.
        const CTransform *model = scene.createModel(id);
        ASSERT_NE(model, nullptr) << expected.name();
        EXPECT_STREQ(typeid(*model).name(), expected.name());
    }
}

// Two registrations come from the library: an identifier that is new and TransformId, which
// already has a class. Unloading has to drop the first and bring back the former class of the
// second.
TEST(DefaultModels, ForgetsTheClassesOfALibraryThatIsUnloaded)
{
    const KVMISC::CClassId sampleId(0x5a3b1e00, 0x00000001);
    CScene::registerDefaultModels();
    CScene scene;
    scene.createDefaultRoots();
    {
        // The block bounds the library's life: sample is destroyed at the closing brace, and what
        // follows runs without it.
        const KVMISC::CLibrary sample(KVTEST::buildDir() + "/lib/libsample_models.so", false, false);
        const auto registerSampleModel =
            reinterpret_cast<void (*)(const KVMISC::CClassId &)>(sample.getSymbolAddress("registerSampleModel"));
        registerSampleModel(sampleId);
        registerSampleModel(TransformId);
        for (const KVMISC::CClassId &id : {sampleId, TransformId})
        {
            CTransform *model = scene.createModel(id);
            ASSERT_NE(model, nullptr);
            EXPECT_NE(typeid(*model), typeid(CTransform));
            // The model's class lives in the library, its destructor included, so the model has to
            // go before the library does.
            scene.deleteModel(model);
        }
    }
    {
        // Creating a model of an identifier that is no longer registered raises an assertion and
        // returns null, so both are expected.
        const KVTEST::CExpectedAssertion unknown("STOP");
        EXPECT_EQ(scene.createModel(sampleId), nullptr);
    }
    // The class that the library replaced is back.
    const CTransform *plain = scene.createModel(TransformId);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(CTransform));
}
