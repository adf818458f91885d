/*
 * Times the passes of trail, constraint mesh and mesh particles at 6000 and 60000 particles, and
 * reports the allocations of warm passes. Each scene struct builds a complete particle system
 * around one kind, warms it up in its constructor and offers frame() as the unit of work.
 * measureTrail gets its kinds from a factory, while measurePasses gets the whole scene type as a
 * template argument. Ten times the particles may take at most eleven times as long, so cost that
 * grows faster than linearly shows up.
 */
#include "support/3d/probe_scene.h"
#include "support/goal.h"
#include "support/particle_bench.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/texture/texture_mem.h"

#include <functional>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// Particles moving along x; every frame takes a sample and draws.
struct CTrailScene
{
    // Takes a kind that no other scene uses, since it is bound to this scene's located. The rows
    // are added last, once the located has its size and its kind.
    CTrailScene(uint32 count, CPSRibbonBase *kind)
    {
        Located = new CPSLocated;
        System.attach(Located);
        System.setDriver(&Driver);
        System.setSysMat(&Identity);
        System.setViewMat(CMatrix());
        Located->resize(count);
        Located->bind(kind);
        Kind = kind;
        addParticleRows(*Located, count, CVector::Null);
        // A ring full of distinct samples, so that the walks do their whole work.
        for (uint32 warmUp = 0; warmUp < 12; ++warmUp)
            frame();
    }

    void frame()
    {
        // Each scene keeps its own date. After the 12 warm-up frames it stands at 0.6 s and the
        // particles have moved 6 units along x.
        Date += 0.05f;
        // This clock is static and so shared by all particle systems. It is set just for the two
        // passes and put back to 0, so that the date of one scene does not reach another that
        // takes turns with it.
        CParticleSystem::RealEllapsedTime = Date;
        // Moved before the passes, so that a sample taken in this frame differs from the previous
        // one.
        for (uint32 k = 0; k < Located->getSize(); ++k)
            Located->getPos()[k].x += 0.5f;
        Kind->step(PSPassSimulate);
        Kind->step(PSPassTransparent);
        CParticleSystem::RealEllapsedTime = 0;
    }

    // Identity and Driver are declared before System, which is given their addresses: members are
    // destroyed in reverse order, so both outlive it.
    CMatrix Identity;
    CCountingDriver Driver;
    CParticleSystem System;
    CPSLocated *Located = nullptr;
    CPSRibbonBase *Kind = nullptr;
    float Date = 0;
};

void measureTrail(const char *name, const std::function<CPSRibbonBase *()> &make)
{
    // Single frames, as every other frame takes a sample; the best of many, as a moment's load easily doubles one. The
    // sizes take turns, so that such a moment falls on both.
    CTrailScene few(6000, make());
    // make() is called anew for each scene, because a kind belongs to the located it is bound to.
    CTrailScene many(60000, make());
    const std::vector<double> seconds = bestSecondsInTurns({[&] { few.frame(); }, [&] { many.frame(); }}, 30);
    const double small = seconds[0];
    const double large = seconds[1];
    reportFigure(std::string("microseconds to sample and draw 6000 ") + name, small * 1e6);
    reportAtMost(std::string("time of 60000 ") + name + " over 6000", large / small, 11);

    // A third scene, fresh from its own warm-up, so that the count does not depend on how many
    // frames the timing ran.
    CTrailScene scene(6000, make());
    reportWarmAllocations(name, scene);
}

/// Copies of the placeholder cube, one at each particle.
struct CMeshScene
{
    explicit CMeshScene(uint32 count)
    {
        Scene.setShapeBank(&Bank);
        Located = new CPSLocated;
        System.attach(Located);
        System.setDriver(&Driver);
        System.setSysMat(&Identity);
        System.setViewMat(CMatrix());
        System.setScene(&Scene);
        Located->resize(count);
        // The assignment inside the call keeps a typed pointer, through which frame() steps the
        // kind directly instead of the whole system.
        Located->bind(Meshes = new CPSConstraintMesh);
        addParticleRows(*Located, count, CVector::Null);
        // The first pass runs here, so that its one-time work stays out of the timings.
        frame();
    }

    void frame() { Meshes->step(PSPassOpaque); }

    // Declared before Scene, which is given its address, so that the bank is destroyed after the
    // scene.
    CShapeBank Bank;
    CScene Scene;
    CMatrix Identity;
    CCountingDriver Driver;
    CParticleSystem System;
    CPSLocated *Located = nullptr;
    CPSConstraintMesh *Meshes = nullptr;
};

/// A scene instance of a shape at each particle, placed at every animation pass.
struct CMeshParticleScene
{
    explicit CMeshParticleScene(uint32 count)
    {
        // The bank gets a counted reference of its own to the probe shape that World holds. The
        // name has to equal the one given to CPSMesh below, and the shape is in the bank before
        // any particle asks for it.
        World.Bank.add("probe.shape", CCountedPtr<IShape>(World.Probe.get()));
        Located = new CPSLocated;
        System.attach(Located);
        System.setSysMat(&Identity);
        System.setScene(&World.Scene);
        Located->resize(count);
        Located->bind(Mesh = new CPSMesh("probe.shape"));
        addParticleRows(*Located, count, CVector::Null);
        frame();
    }

    void frame() { Mesh->step(PSPassSimulate); }

    CProbeScene World;
    CMatrix Identity;
    CParticleSystem System;
    CPSLocated *Located = nullptr;
    CPSMesh *Mesh = nullptr;
};

/// Times a warm pass of `TScene` over 6000 and 60000 particles, and counts the allocations of 100 warm passes.
template <class TScene>
void measurePasses(const std::string &doing, const std::string &name)
{
    // TScene needs a constructor that takes the particle count and leaves the scene warm, and a
    // frame() that can be repeated.
    TScene few(6000);
    TScene many(60000);
    const std::vector<double> seconds = bestSecondsInTurns({[&] { few.frame(); }, [&] { many.frame(); }}, 10);
    const double small = seconds[0];
    const double large = seconds[1];
    reportFigure("microseconds to " + doing + " 6000 " + name, small * 1e6);
    reportAtMost("time of 60000 " + name + " over 6000", large / small, 11);
    TScene scene(6000);
    reportWarmAllocations(name, scene);
}

} // namespace

WYX_GOAL(ParticleTrails)
{
    // Shared tables, built once before the first kind is made.
    CPSUtil::buildCosSinTables();
    measureTrail("tail dots", [] { return new CPSTailDot; });
    measureTrail("ribbons", [] { return new CPSRibbon; });
    measureTrail("textured ribbons",
                 []
                 {
                     auto *ribbon = new CPSRibbon;
                     ribbon->setTexture(CTextureMem::getWhitePixelTexture());
                     return ribbon;
                 });
    measureTrail("look-at ribbons", [] { return new CPSRibbonLookAt; });
    // Shared by the constraint meshes, and therefore set up before the first CMeshScene draws in
    // its constructor.
    CPSConstraintMesh::initPrerotatedMeshVB();
    measurePasses<CMeshScene>("draw", "constraint meshes");
    measurePasses<CMeshParticleScene>("place", "mesh particles");
}
