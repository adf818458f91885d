// Particle systems (".ps"): the shape file read as every shape is, then its system read from the record that the shape
// keeps, ordered and boxed, and shown for a few frames in a scene, as portal_inspector and a game show it.
#include "wyx/3d/particle/system/particle_system.h"
#include "input.h"
#include "support/3d/probe_scene.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/container/smart_ptr.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KV3D::CShapeStream shapeStream;
    const bool read = KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serial(shapeStream); });
    const KVMISC::CCountedPtr<KV3D::IShape> shape = shapeStream.getShapePointer();
    auto *systemShape = dynamic_cast<KV3D::CParticleSystemShape *>(shape.get());
    if (!read || !systemShape)
        return 0;

    KVFUZZ::refusing(
        [&]
        {
            const std::unique_ptr<KV3D::CParticleSystem> system(systemShape->createPrivateSystemInstance(nullptr));
            std::vector<uint32> order;
            system->getSortingByEmitterPrecedence(order);
            KVMISC::CAxisBox box;
            system->computeBBox(box);
        });

    // A model whose system cannot be read shows nothing; one that can runs.
    KVTEST::CProbeScene probe;
    auto *model = static_cast<KV3D::CParticleSystemModel *>(systemShape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    for (double time = 0.1; time < 0.45; time += 0.1)
    {
        probe.Scene.animate(time);
        probe.renderFrames();
    }
    return 0;
}
