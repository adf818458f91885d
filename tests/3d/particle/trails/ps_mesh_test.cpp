/*
 * Checks how a mesh particle keeps one scene instance of a shape for each particle, through
 * births, deletions, shape changes, storage and nested systems. Most tests bind a CPSMesh to a
 * small particle system, add particles, run a simulate pass or whole frames, then read the
 * instances back. Instances are counted through the reference count of the shape they share, so a
 * leaked or missing one shows up as a wrong number. The shape bank resolves names to shapes and
 * also keeps the substitute cube, which the tests look up there by name to compare.
 */
#include "damaged_shapes.h"
#include "support/3d/probe_scene.h"
#include "support/temp_dir.h"
#include "trail_fixture.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace KV3D;
using KVMISC::CVector;

namespace
{

/// A system in a scene whose bank holds the probe shape as "probe.shape". The system goes before the scene.
struct CMeshParticles
{
    explicit CMeshParticles(const std::string &shape = "probe.shape")
    {
        // The count lives in the shape itself, so a second counted pointer made from the raw one
        // shares it. The probe then has two references before any instance exists, which is what
        // the default of `held` subtracts.
        World.Bank.add("probe.shape", KVMISC::CCountedPtr<IShape>(World.Probe.get()));
        Particles.System.setScene(&World.Scene);
        Mesh = &Particles.bind(new CPSMesh(shape));
    }

    /// Instances that hold `shape`, besides the bank's reference and the others that `held` counts.
    static sint32 instancesOf(const IShape *shape, sint32 held = 2) { return shape ? shape->StrongCount - held : 0; }

    // A set merges equal entries: three empty entries come back as the single element nullptr, and
    // a size equal to the number of particles proves that no two share an instance.
    std::set<CTransformShape *> instances() const
    {
        std::set<CTransformShape *> all;
        for (uint32 k = 0; k < Mesh->getNumInstances(); ++k)
            all.insert(Mesh->getInstance(k));
        return all;
    }

    // Members are destroyed in reverse order of declaration, so World has to stay above Particles
    // for the scene and bank to outlive the system that uses them.
    KVTEST::CProbeScene World;
    KVTEST::CParticleFixture Particles{64};
    CPSMesh *Mesh = nullptr;
};

// Compares the length of the difference, so one tolerance covers all three axes together.
void expectNear(const CVector &actual, const CVector &expected, const char *what)
{
    EXPECT_NEAR((actual - expected).norm(), 0, 1e-5f) << what << ": " << actual.x << " " << actual.y << " " << actual.z;
}

} // namespace

TEST(PSMesh, AShapeThatWillNotLoadGivesTheCubeBuiltOnce)
{
    CMeshParticles fixture("missing.shape");
    fixture.Particles.add(3);
    IShape *cube = fixture.World.Bank.getShape("dummy mesh shape");
    ASSERT_NE(cube, nullptr);
    for (CTransformShape *instance : fixture.instances())
    {
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->Shape.get(), cube);
        EXPECT_EQ(instance->getVisibility(), CTransform::Hide) << "shown only by a visible system";
        EXPECT_EQ(instance->getTransformMode(), ITransformable::DirectMatrix);
    }
    // A second mesh bound to the same particles gets instances from the next births too. Its last
    // entry belongs to the newest particle, so that one is checked for the shared cube.
    auto &second = fixture.Particles.bind(new CPSMesh("missing too.shape"));
    fixture.Particles.add(2);
    EXPECT_EQ(fixture.World.Bank.getShape("dummy mesh shape"), cube) << "later instances reuse the bank's cube";
    ASSERT_NE(second.getNumInstances(), 0u);
    EXPECT_EQ(second.getInstance(second.getNumInstances() - 1)->Shape.get(), cube);

    const CPSMesh &mesh = *fixture.Mesh;
    EXPECT_FALSE(mesh.hasTransparentFaces() || mesh.hasOpaqueFaces() || mesh.hasLightableFaces());
    EXPECT_EQ(mesh.getNumWantedTris(), 0u);
}

TEST(PSMesh, ADamagedShapeFileGivesTheCubeAndEveryBirthIsWhole)
{
    for (const auto &[damage, content] : KVTEST::damagedShapeFiles())
    {
        KVTEST::CTempDir folder;
        folder.write("damaged mesh.shape", std::string_view(content));
        KVMISC::CPath::addSearchPath(folder.path());
        {
            // The inner block destroys the fixture before the search path is cleared and the
            // folder goes. Each round also has a bank of its own, so a cube from the previous file
            // cannot satisfy the checks.
            CMeshParticles fixture("damaged mesh.shape");
            fixture.Particles.add(3);
            const CPSLocated &located = *fixture.Particles.Located;
            // A failed load must not stop a birth halfway: the particle count, the positions and
            // the mesh instances all have to reach 3.
            EXPECT_EQ(located.getSize(), 3u) << damage;
            EXPECT_EQ(located.getPos().getSize(), 3u) << damage;
            ASSERT_EQ(fixture.Mesh->getNumInstances(), 3u) << damage;
            IShape *cube = fixture.World.Bank.getShape("dummy mesh shape");
            ASSERT_NE(cube, nullptr);
            for (CTransformShape *instance : fixture.instances())
                EXPECT_EQ(instance->Shape.get(), cube) << damage;
        }
        KVMISC::CPath::clearMap();
    }
}

TEST(PSMesh, PlacesEachInstanceAtItsParticleTurnedAndScaled)
{
    CMeshParticles fixture;
    fixture.Particles.add(1, [](uint32) { return CVector(1, 2, 3); });
    CPSMesh &mesh = *fixture.Mesh;
    mesh.setPlaneBasis(CPlaneBasis(CVector::I, CVector::J));
    const struct
    {
        float Angle;
        float Size;
        CVector I;
        CVector J;
    } cases[] = {
        {0, 1, CVector::I, CVector::J},
        {64, 1, CVector::J, -CVector::I},
        {64, 2, 2 * CVector::J, -2 * CVector::I},
        {300, 1, CPSUtil::getCos(44) * CVector::I + CPSUtil::getSin(44) * CVector::J,
         CPSUtil::getCos(108) * CVector::I + CPSUtil::getSin(108) * CVector::J},
    };
    for (const auto &[angle, size, i, j] : cases)
    {
        mesh.setAngle2D(angle);
        mesh.setSize(size);
        // The matrix is read after a pass has run with the new angle and size.
        mesh.step(PSPassSimulate);
        CTransformShape *instance = mesh.getInstance(0);
        const CMatrix &matrix = instance->getMatrix();
        SCOPED_TRACE(angle);
        expectNear(matrix.getPos(), CVector(1, 2, 3), "position");
        expectNear(matrix.getI(), i, "I");
        expectNear(matrix.getJ(), j, "J");
        // The turn is within the I-J plane, so K keeps its direction, but it is scaled like the
        // other axes: size 2 gives (0, 0, 2).
        expectNear(matrix.getK(), size * CVector::K, "K");
    }
}

TEST(PSMesh, SetShapeRecreatesEveryInstanceAndABirthInBetweenKeepsItsOwn)
{
    CMeshParticles fixture;
    IShape *probe = fixture.World.Probe.get();
    fixture.Particles.add(3);
    const auto before = fixture.instances();
    EXPECT_EQ(CMeshParticles::instancesOf(probe), 3);
    fixture.Mesh->setShape("probe.shape");
    EXPECT_EQ(fixture.instances(), before) << "the same name changes nothing";

    fixture.Mesh->setShape("missing.shape");
    EXPECT_EQ(CMeshParticles::instancesOf(probe), 0) << "the old instances left the scene";
    // All three entries are still there but empty, and the set folds them into one nullptr.
    EXPECT_EQ(fixture.instances(), std::set<CTransformShape *>{nullptr});
    // A birth before the next pass gets its instance at once; the pass fills only the empty entries.
    fixture.Particles.add(1);
    CTransformShape *born = fixture.Mesh->getInstance(3);
    ASSERT_NE(born, nullptr);
    fixture.Mesh->step(PSPassSimulate);
    EXPECT_EQ(fixture.Mesh->getInstance(3), born);
    const IShape *cube = fixture.World.Bank.getShape("dummy mesh shape");
    // Nothing but the bank holds the cube besides the instances, hence 1 instead of 2: a count of
    // 5 gives 4 instances. An instance replaced without being removed from the scene would raise
    // this number.
    EXPECT_EQ(CMeshParticles::instancesOf(cube, 1), 4) << "one instance a particle, none lost in the scene";
    EXPECT_EQ(fixture.instances().size(), 4u);
    EXPECT_FALSE(fixture.instances().contains(nullptr));

    fixture.Mesh->releaseAllRef();
    EXPECT_EQ(fixture.instances(), std::set<CTransformShape *>{nullptr});
}

TEST(PSMesh, DeletingAParticleDeletesItsInstanceAndMovesTheLastOne)
{
    CMeshParticles fixture;
    fixture.Particles.add(3);
    CTransformShape *last = fixture.Mesh->getInstance(2);
    // Deletion fills the gap with the last element: of entries 0, 1, 2 the one at 2 moves to 1.
    // The mesh has to move its instance the same way, or particles and instances would no longer
    // match by index.
    fixture.Particles.Located->deleteElement(1);
    ASSERT_EQ(fixture.Mesh->getNumInstances(), 2u);
    EXPECT_EQ(fixture.Mesh->getInstance(1), last);
    EXPECT_EQ(CMeshParticles::instancesOf(fixture.World.Probe.get()), 2);
}

TEST(PSMesh, AReadSystemCreatesItsInstancesAtTheFirstPass)
{
    register3dSerialClasses();
    KVMISC::CMemStream stored;
    {
        CMeshParticles fixture;
        fixture.Particles.add(3);
        CParticleSystem *system = &fixture.Particles.System;
        stored.serialPlainPtr(system);
    }
    const std::vector<uint8> bytes(stored.bytes().begin(), stored.bytes().end());
    // Four length bytes, lowest first, hold 11, followed by the 11 characters of the name: 15
    // bytes. The explicit size is needed because the string would otherwise end at the first zero
    // byte.
    const std::string tail("\x0b\0\0\0probe.shape", 15);
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end()), bytes.end())
        << "the shape name is stored with its length";

    KVTEST::CProbeScene world;
    world.Bank.add("probe.shape", KVMISC::CCountedPtr<IShape>(world.Probe.get()));
    KVMISC::CMemStream stream{std::span(bytes)};
    // Declared after the world, so the system is also destroyed first when an assertion leaves the
    // test early.
    std::unique_ptr<CParticleSystem> system;
    stream.serialPlainPtr(system);
    ASSERT_NE(system, nullptr);
    system->setScene(&world.Scene);
    auto *located = dynamic_cast<CPSLocated *>(system->getProcess(0));
    ASSERT_NE(located, nullptr);
    auto *mesh = dynamic_cast<CPSMesh *>(located->getBoundObject(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getShape(), "probe.shape");
    ASSERT_EQ(mesh->getNumInstances(), 3u);
    // Reading restores the number of entries but not the instances, which stay null until a pass
    // creates them in the new scene.
    EXPECT_EQ(mesh->getInstance(0), nullptr);
    mesh->step(PSPassSimulate);
    EXPECT_EQ(CMeshParticles::instancesOf(world.Probe.get()), 3);
    system.reset();
    EXPECT_EQ(CMeshParticles::instancesOf(world.Probe.get()), 0) << "a destroyed system leaves no instance";
}

TEST(PSMesh, InstancesAreSeenWhereTheirSystemsModelIs)
{
    register3dSerialClasses();
    KVTEST::CProbeScene world;
    world.Bank.add("probe.shape", KVMISC::CCountedPtr<IShape>(world.Probe.get()));
    const KVMISC::CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    {
        // The system is just a template: the shape is built from it and goes on being used after
        // the block has destroyed it.
        KVTEST::CParticleFixture particles(8);
        particles.System.setScene(&world.Scene);
        particles.bind(new CPSMesh("probe.shape"));
        particles.add(2);
        shape->buildFromPS(particles.System);
    }
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(world.Scene));
    model->setPos({0, 10, 0});
    double time = 0;
    // Time is captured by reference and keeps growing, so three calls end at about 0.3, 0.6 and
    // 0.9 instead of replaying the same moments.
    const auto playFrames = [&]
    {
        for (int k = 0; k < 3; ++k)
        {
            world.Scene.animate(time += 0.1);
            world.renderFrames();
        }
    };
    playFrames();
    ASSERT_NE(model->getPS(), nullptr);
    const auto *located = dynamic_cast<const CPSLocated *>(model->getPS()->getProcess(0));
    ASSERT_NE(located, nullptr);
    // This pointer is taken once and read again after hiding and showing, which relies on the
    // model keeping the same system through those frames.
    const auto *mesh = dynamic_cast<const CPSMesh *>(located->getBoundObject(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumInstances(), 2u);
    const auto visibilities = [&]
    {
        std::vector<CTransform::TVisibility> all;
        for (uint32 k = 0; k < mesh->getNumInstances(); ++k)
            all.push_back(mesh->getInstance(k)->getVisibility());
        return all;
    };
    using Seen = std::vector<CTransform::TVisibility>;
    EXPECT_EQ(visibilities(), (Seen{CTransform::Show, CTransform::Show}));
    EXPECT_EQ(mesh->getInstance(0)->getClusterSystem(), model->getClusterSystem());

    model->hide();
    // The model's new visibility is checked on the instances after further frames, not straight
    // after the call.
    playFrames();
    EXPECT_EQ(visibilities(), (Seen{CTransform::Hide, CTransform::Hide}));
    model->show();
    playFrames();
    EXPECT_EQ(visibilities(), (Seen{CTransform::Show, CTransform::Show}));
}

TEST(PSMesh, ASystemThatWouldHoldItselfShowsCubesWhereItWouldBe)
{
    register3dSerialClasses();
    KVTEST::CProbeScene world;
    // a.ps shows b.ps at each of its particles, and b.ps shows a.ps at each of its own.
    const auto makeShape = [&](const char *shown)
    {
        const KVMISC::CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        KVTEST::CParticleFixture particles(8);
        particles.System.setScene(&world.Scene);
        // The particles must still be there after the eight frames below, where two are expected
        // at each level.
        particles.Located->setLastForever();
        particles.bind(new CPSMesh(shown));
        particles.add(2);
        shape->buildFromPS(particles.System);
        return shape;
    };
    const auto showingB = makeShape("b.ps");
    const auto showingA = makeShape("a.ps");
    world.Bank.add("a.ps", KVMISC::CCountedPtr<IShape>(showingB.get()));
    world.Bank.add("b.ps", KVMISC::CCountedPtr<IShape>(showingA.get()));
    auto *model = static_cast<CParticleSystemModel *>(world.Bank.getShape("a.ps")->createInstance(world.Scene));
    model->setPos({0, 10, 0});
    double time = 0;
    for (int k = 0; k < 8; ++k)
    {
        world.Scene.animate(time += 0.1);
        world.renderFrames();
    }

    // Gives an empty list when the system, its located process or the mesh is missing, so the size
    // checks fail cleanly instead of a null pointer being followed.
    const auto instancesOf = [](const CParticleSystemModel &held)
    {
        std::vector<CTransformShape *> all;
        const CParticleSystem *system = held.getPS();
        const auto *located = system ? dynamic_cast<const CPSLocated *>(system->getProcess(0)) : nullptr;
        const auto *mesh = located ? dynamic_cast<const CPSMesh *>(located->getBoundObject(0)) : nullptr;
        for (uint32 k = 0; mesh && k < mesh->getNumInstances(); ++k)
            all.push_back(mesh->getInstance(k));
        return all;
    };
    const std::vector<CTransformShape *> shown = instancesOf(*model);
    ASSERT_EQ(shown.size(), 2u);
    // The chain is cut at the second level: the a.ps model holds two b.ps models, and each of
    // those holds two cubes where a.ps would come again, four cubes in all.
    for (CTransformShape *instance : shown)
    {
        const auto *held = dynamic_cast<const CParticleSystemModel *>(instance);
        ASSERT_NE(held, nullptr) << "a.ps shows b.ps";
        EXPECT_EQ(held->Shape.get(), world.Bank.getShape("b.ps"));
        const std::vector<CTransformShape *> inner = instancesOf(*held);
        ASSERT_EQ(inner.size(), 2u);
        for (CTransformShape *cube : inner)
            EXPECT_EQ(cube->Shape.get(), world.Bank.getShape("dummy mesh shape")) << "b.ps shows no a.ps again";
    }
}
