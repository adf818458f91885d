// Editor primitives (".primitive"), read as walkmesh_baker reads them, with the sample world's primitive classes.
#include "wyx/plor/primitives.h"
#include "input.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/prim_edit_context.h"
#include "wyx/plor/primitive.h"

#include <cstdlib>

namespace
{

// Filled once, before the first input, and shared by every input after it.
KVPLOR::CPlorConfig Config;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KVPLOR::registerPrimitiveClasses();
    // Inputs would otherwise be read without their classes, so a failed read ends the run at once.
    if (!Config.readPrimitiveClass(KVFUZZ::samplePath("settings/scene_planner_classes.xml"), false))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KVMISC::CIXml xml;
                           xml.init(stream);
                           const KVPLOR::CPrimEditScope configScope(&Config, nullptr);
                           KVPLOR::CPrimitives primitives;
                           // The primitives are constructed while configScope names the config
                           // alone; this scope names them too for the read. Declared last, it ends
                           // before the primitives whose address it was given.
                           const KVPLOR::CPrimEditScope fileScope(&Config, &primitives);
                           primitives.read(xml.getRootNode(), "fuzz.primitive", Config);
                       });
    return 0;
}
