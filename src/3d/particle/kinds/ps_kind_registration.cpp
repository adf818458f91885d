/*
 * Enters the basic particle kinds in the stream class registry, each under a fixed name.
 */
#include "wyx/3d/particle/kinds/ps_kind_registration.h"

#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/misc/stream/class_registry.h"

namespace KV3D
{

// The strings are the keys the registry is given, and nothing ties them to the class names.
// Renaming a class therefore leaves its key as it was, while editing a string changes what a
// lookup must ask for. A new kind that is to be found by name here needs its own line.
void registerBasicParticleKinds()
{
    using KVMISC::CClassRegistry;
    CClassRegistry::registerClass<CPSFanLight>("CPSFanLight");
    CClassRegistry::registerClass<CPSTailDot>("CPSTailDot");
    CClassRegistry::registerClass<CPSRibbon>("CPSRibbon");
    CClassRegistry::registerClass<CPSRibbonLookAt>("CPSRibbonLookAt");
    CClassRegistry::registerClass<CPSShockWave>("CPSShockWave");
    CClassRegistry::registerClass<CPSFace>("CPSFace");
    CClassRegistry::registerClass<CPSMesh>("CPSMesh");
    CClassRegistry::registerClass<CPSConstraintMesh>("CPSConstraintMesh");
    CClassRegistry::registerClass<CPSDot>("CPSDot");
    CClassRegistry::registerClass<CPSFaceLookAt>("CPSFaceLookAt");
}

} // namespace KV3D
