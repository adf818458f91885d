/*
 * Draws several kinds of particle in scenes of 6,000 and 60,000 and requires that the time grows
 * in step with the count; a third scene is used to count allocations after a first frame. CScene
 * ties one located and one kind to a driver of its own, and its frame calls the kind directly, so
 * a step of the whole system is not timed. The goal builds the kinds' static tables before
 * measureKind makes a scene.
 */
#include "support/goal.h"
#include "support/particle_bench.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"

#include <functional>
#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

struct CScene
{
    explicit CScene(uint32 count, CPSParticle *kind)
    {
        Located = new CPSLocated;
        System.attach(Located);
        System.setDriver(&Driver);
        System.setSysMat(&Identity);
        System.setViewMat(CMatrix());
        Located->resize(count);
        Located->bind(kind);
        Kind = kind;
        addParticleRows(*Located, count, CVector(0.5f, 0, 0));
    }

    void frame() { Kind->step(PSPassTransparent); }

    // Identity and Driver are declared before System, which is given their addresses. Members are
    // destroyed in reverse order, so both outlive it.
    CMatrix Identity;
    CCountingDriver Driver;
    CParticleSystem System;
    CPSLocated *Located = nullptr;
    CPSParticle *Kind = nullptr;
};

// Takes a factory and not a kind, because each of the three scenes binds a kind of its own.
void measureKind(const char *name, const std::function<CPSParticle *()> &make)
{
    // A frame of 6,000 dots takes about a microsecond and a half, so each run times as many frames as make 300,000
    // particles, and the shortest run is shared out among its frames. The sizes take turns, so that a moment's load
    // falls on both.
    constexpr uint32 FewCount = 6000;
    constexpr uint32 ManyCount = 60000;
    CScene few(FewCount, make());
    CScene many(ManyCount, make());
    const auto framesOf = [](CScene &scene, uint32 frames)
    {
        // The scene is held by reference and must outlive the closure; frames is copied, as the
        // parameter is gone when the closure runs.
        return [&scene, frames]
        {
            for (uint32 frame = 0; frame < frames; ++frame)
                scene.frame();
        };
    };
    const std::vector<double> seconds =
        bestSecondsInTurns({framesOf(few, 300000 / FewCount), framesOf(many, 300000 / ManyCount)}, 20);
    // 50 frames of 6,000 and 5 of 60,000: both counts divide 300,000 exactly, so the integer
    // division loses nothing.
    const double small = seconds[0] / (300000 / FewCount);
    const double large = seconds[1] / (300000 / ManyCount);
    reportFigure(std::string("microseconds to draw 6000 ") + name, small * 1e6);
    reportAtMost(std::string("time of 60000 ") + name + " over 6000", large / small, 11);

    CScene scene(6000, make());
    scene.frame();
    reportWarmAllocations(name, scene);
}

} // namespace

WYX_GOAL(ParticleKinds)
{
    CPSUtil::buildCosSinTables();
    CPSRotated2DParticle::initRotTable();
    CPSFanLight::initRandomPhaseTable();
    CPSDot::initVertexBuffers();
    CPSQuad::buildVertexBuffers();
    measureKind("dots", [] { return new CPSDot; });
    measureKind("camera-facing quads", [] { return new CPSFaceLookAt; });
    measureKind("stretched quads",
                []
                {
                    // The same class as the camera-facing quads; only the coefficient differs.
                    auto *quad = new CPSFaceLookAt;
                    quad->setMotionBlurCoeff(1);
                    return quad;
                });
    measureKind("faces", [] { return new CPSFace; });
    measureKind("fan lights", [] { return new CPSFanLight; });
    measureKind("shock waves", [] { return new CPSShockWave; });
}
