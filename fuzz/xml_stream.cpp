// Records read through the XML input stream, or as a plain binary stream when the bytes are not XML: the land regions
// of ".land" files, as prop_heightfit reads them.
#include "input.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/plor/land_region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KVMISC::CIXml xml(true);
                           xml.init(stream);
                           KVPLOR::CLandRegion land;
                           land.serial(xml);
                       });
    return 0;
}
