#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/3d/particle/behaviour/ps_zone.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_kind_registration.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/stream/class_registry.h"

namespace KV3D
{
namespace
{

void registerCoreClasses()
{
    using KVMISC::CClassRegistry;
    CClassRegistry::registerClass<CPSLocated>("CPSLocated");
    CClassRegistry::registerClass<CParticleSystemShape>("CParticleSystemShape");
    CClassRegistry::registerClass<CPSSound>("CPSSound");
    CClassRegistry::registerClass<CPSLight>("CPSLight");
}

/// The tables and buffers that the particle kinds share. The quads' buffers and the constraint meshes' are built when
/// they are first drawn, since most programs that register the classes draw nothing.
void setUpParticleKinds()
{
    CPSRotated2DParticle::initRotTable();
    CPSFanLight::initRandomPhaseTable();
    CPSDot::initVertexBuffers();
}

} // namespace

void CPSUtil::registerParticleClasses()
{
    // The order is the file formats' own, and the random tables depend on it.
    registerCoreClasses();
    registerBasicParticleKinds();
    setUpParticleKinds();
    registerPSForces();
    registerPSEmitters();
    registerPSZones();
    registerIntAttribMakers();
    registerFloatAttribMakers();
    registerColorAttribMakers();
    registerPlaneBasisSchemes();
    buildCosSinTables();
}

} // namespace KV3D
