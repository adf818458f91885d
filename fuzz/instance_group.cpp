// Instance groups (".ig"), read and then used as a game uses a group that it loads: added to a scene, seen for a few
// frames by a camera that finds its room in the group's clusters, its doors shut and opened, removed and added again,
// and destroyed in the scene.
#include "wyx/3d/instance_group/instance_group.h"
#include "input.h"
#include "support/3d/probe_scene.h"
#include "wyx/3d/scene/register_3d.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto group = std::make_unique<KV3D::CInstanceGroup>();
    if (!KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serial(*group); }))
        return 0;

    // The shapes that the group names are not in the bank, nor among files: its instances are made without them.
    KVTEST::CProbeScene probe;
    probe.Camera->setPos({0, 1, 0});
    probe.Camera->setClusterSystemAuto();
    if (!group->addToScene(probe.Scene))
        return 0;
    probe.renderFrames(2);
    for (const auto &portalName : {"door", "door1", "door2"})
        group->setDynamicPortal(portalName, true);
    probe.renderFrames();
    group->removeFromScene(probe.Scene);
    if (group->addToScene(probe.Scene))
        probe.renderFrames();
    // Destroyed while it is in the scene, as a game that lets go of its group before its scene does.
    group.reset();
    probe.renderFrames();
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
