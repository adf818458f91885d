// Every kind of shape file: meshes, progressive and skinned meshes, water, particle systems and the rest.
#include "input.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KV3D::register3dSerialClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KV3D::CShapeStream shapeStream;
    try
    {
        KVMISC::CMemStream stream = KVFUZZ::streamOf(data, size);
        stream.serial(shapeStream);
    }
    catch (const KVMISC::Exception &)
    {
    }
    const std::unique_ptr<KV3D::IShape> shape(shapeStream.getShapePointer());
    return 0;
}
